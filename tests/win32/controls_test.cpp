// The Win32 main window as created: its controls found by their
// identifiers, the window itself, the bar's number, the year box, the memos
// and the real save dialog's settings.
#include <gtest/gtest.h>

// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <memory>

#include "app/win32/control_ids.h"
#include "app/win32/dialogs.h"
#include "app/win32/form_main.h"
#include "app/win32/outline_label.h"
#include "app/win32/window_text.h"
#include "web/page_texts.h"
#include "window_fixture.h"

namespace marksend::test {
namespace {

using win32::FindControl;
using win32::TextOf;

struct ControlCase {
  const char* name;
  const char* parent;
  RECT place;
  const char* caption;
  bool shown;
  int fontPixels;
};

// The place of a control inside its parent.
RECT PlaceInParent(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

int FontPixels(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return -font.lfHeight;
}

class Win32Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<win32::TFormMain>(dialogs_);
    ShowWindow(form_->Handle(), SW_SHOWNORMAL);
    PumpWaiting();
  }
  HWND Control(const char* name) { return FindControl(form_->Handle(), name); }

  ScriptedDialogs dialogs_;
  std::unique_ptr<win32::TFormMain> form_;
};

TEST_F(Win32Controls, AsCreated) {
  const ControlCase cases[] = {
      {"PanelTop", "FormMain", {0, 0, 511, 89}, "", true, 11},
      {"PanelMain", "FormMain", {0, 89, 511, 175}, "", true, 11},
      {"Bevel1", "PanelTop", {8, 4, 380, 29}, "", true, 11},
      {"fcLabel1", "PanelTop", {22, 6, 230, 27}, "ส่งออกข้อมูลคะแนนขึ้นเว็บไซต์", true, 16},
      {"Label1", "PanelTop", {260, 9, 311, 22}, "ปีการศึกษา", true, 11},
      {"EditYear", "PanelTop", {314, 6, 374, 27}, "0", true, 11},
      {"BtnExport", "PanelTop", {386, 9, 499, 66}, "ส่งออกข้อมูล", true, 13},
      {"ProgressBar", "PanelTop", {8, 35, 380, 67}, "0", true, 11},
      {"LabelRecNo", "PanelTop", {8, 69, 47, 85}, "ลำดับที่", true, 13},
      {"LabelRNo", "PanelTop", {53, 69, 60, 85}, "0", true, 13},
      {"Bevel2", "PanelMain", {8, 6, 499, 73}, "", true, 11},
      {"LabelDBerror", "PanelMain", {157, 45, 355, 66}, "ไม่สามารถติดต่อฐานข้อมูลได้", false, 16},
      {"LabelStart", "PanelMain", {241, 45, 493, 66}, "กำลังส่งออกข้อมูลผลการเรียนโปรดรอ", false, 16},
      {"LabelEnd", "PanelMain", {214, 45, 490, 66}, "ส่งออกข้อมูลผลการเรียนขึ้นเว็บไซต์สำเร็จ", false, 16},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND control = Control(c.name);
    const HWND parent = GetParent(control);
    const HWND expectedParent =
        std::string_view(c.parent) == "FormMain" ? form_->Handle() : Control(c.parent);
    EXPECT_EQ(parent, expectedParent);
    const RECT place = PlaceInParent(control);
    EXPECT_EQ(place.left, c.place.left);
    EXPECT_EQ(place.top, c.place.top);
    EXPECT_EQ(place.right, c.place.right);
    EXPECT_EQ(place.bottom, c.place.bottom);
    EXPECT_EQ(TextOf(control), Wide(c.caption));
    EXPECT_EQ(IsWindowVisible(control) != FALSE, c.shown);
    EXPECT_EQ(FontPixels(control), c.fontPixels);
  }
}

TEST_F(Win32Controls, OutlineLabelColours) {
  struct Case {
    const char* name;
    COLORREF text, outline;
  };
  const Case cases[] = {{"fcLabel1", RGB(0, 0, 255), RGB(255, 255, 255)},
                        {"LabelDBerror", RGB(255, 0, 0), RGB(255, 255, 0)},
                        {"LabelStart", RGB(255, 0, 0), RGB(255, 255, 0)},
                        {"LabelEnd", RGB(0, 128, 0), RGB(255, 255, 255)}};
  for (const Case& c : cases) {
    const win32::OutlineColours colours = win32::OutlineLabelColours(Control(c.name));
    EXPECT_EQ(colours.text, c.text) << c.name;
    EXPECT_EQ(colours.outline, c.outline) << c.name;
  }
}

TEST_F(Win32Controls, TheWindowItself) {
  const HWND window = form_->Handle();
  EXPECT_EQ(TextOf(window), L"Marksend v.2.2  2023-07-23");
  RECT inside;
  GetClientRect(window, &inside);
  EXPECT_EQ(inside.right, 511);
  EXPECT_EQ(inside.bottom, 175);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);              // not resizable
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);  // its own taskbar button
  // Centred on the desktop's work area, give or take the rounding of odd sizes.
  RECT outer, desktop;
  GetWindowRect(window, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  EXPECT_LE(std::abs((outer.left + outer.right) - (desktop.left + desktop.right)), 2);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (desktop.top + desktop.bottom)), 2);
  EXPECT_EQ(win32::FormMain, form_.get());
}

TEST_F(Win32Controls, ExportButtonTakesNoFocus) {
  const HWND year = Control("EditYear");
  SetWindowTextW(year, L"2566");  // a year the click does not refuse
  SetFocus(year);
  SendMessageW(Control("BtnExport"), BM_CLICK, 0, 0);
  PumpWaiting();
  EXPECT_EQ(GetFocus(), year);
  EXPECT_EQ(dialogs_.saveRequests, 1);  // the click itself went through
}

TEST_F(Win32Controls, YearBoxTakesDigitsOnly) {
  const HWND year = Control("EditYear");
  SetWindowTextW(year, L"");
  for (const wchar_t typed : std::wstring(L"25x6'6;")) SendMessageW(year, WM_CHAR, typed, 0);
  EXPECT_EQ(TextOf(year), L"2566");
  // Its arrows (and the arrow keys) step it by one.
  SendMessageW(year, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(TextOf(year), L"2567");
  SendMessageW(year, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(year, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(TextOf(year), L"2565");
}

TEST_F(Win32Controls, BarShowsTheCutPercentage) {
  struct Case {
    int position, maximum;
    const wchar_t* shown;
  };
  const Case cases[] = {{7, 8, L"87"}, {2, 3, L"66"}, {8, 8, L"100"}, {0, 0, L"0"}, {5, 0, L"0"}};
  const HWND bar = Control("ProgressBar");
  for (const Case& c : cases) {
    SendMessageW(bar, PBM_SETRANGE32, 0, c.maximum);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(c.position), 0);
    UpdateWindow(bar);  // draws with such values without failing
    EXPECT_EQ(TextOf(bar), c.shown) << c.position << " of " << c.maximum;
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), c.position);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), c.maximum);
  }
}

TEST_F(Win32Controls, MemosHoldThePagesUnseen) {
  const HWND input = FindControl(form_->Handle(), win32::kIdMinput);
  const HWND viewer = FindControl(form_->Handle(), win32::kIdMgradeviewer);
  EXPECT_FALSE(IsWindowVisible(input));
  EXPECT_FALSE(IsWindowVisible(viewer));
  EXPECT_EQ(TextOf(input), Wide(std::string(web::InputPage())));
  EXPECT_EQ(TextOf(viewer), Wide(std::string(web::GradeViewerPage())));
}

TEST_F(Win32Controls, RealSaveDialogSettings) {
  win32::SaveDialogSetup setup(form_->Handle());
  const OPENFILENAMEW& request = setup.Request();
  EXPECT_EQ(request.hwndOwner, form_->Handle());
  EXPECT_EQ(std::wstring(request.lpstrTitle), Wide("ส่งออกข้อมูล"));
  EXPECT_EQ(std::wstring(request.lpstrFile), L"tev10xml.xml");
  EXPECT_EQ(std::wstring(request.lpstrDefExt), L"xml");
  EXPECT_EQ(std::wstring(request.lpstrFilter, 24), std::wstring(L"XML file (*.xml)\0*.xml\0\0", 24));
  EXPECT_FALSE(request.Flags & OFN_OVERWRITEPROMPT);  // the export's names are fixed
  EXPECT_GE(request.nMaxFile, static_cast<DWORD>(MAX_PATH));
}

}  // namespace
}  // namespace marksend::test
