// marksend.exe itself, started in a folder with Config.ini as a school
// starts it, and driven from outside through its real save dialog and
// message boxes; and the resources it carries.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "app/win32/control_ids.h"
#include "app/win32/window_text.h"
#include "base/utf16.h"
#include "support/window_school.h"
#include "web/page_texts.h"
#include "window_fixture.h"

namespace marksend::test {
namespace {

const std::wstring kProgram = Wide(MARKSEND_BIN_DIR "/marksend.exe");
constexpr int kFileNameBox = 0x47C;  // cmb13: the file name of the Explorer-style dialog

// A control's text asked of its own process (GetWindowText gives another
// process only the window's caption, not an edit box's text).
std::wstring TextIn(HWND control) {
  std::wstring text(static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// The texts of a box's controls, a line each.
std::wstring TextsIn(HWND box) {
  std::wstring texts;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::wstring*>(param) += TextIn(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Polls for a window until found or the bound runs out.
HWND WaitForWindow(const std::function<HWND()>& find) {
  HWND found = nullptr;
  PumpUntil([&] { return (found = find()) != nullptr; });
  return found;
}

// A top-level dialog of the program with that caption.
HWND DialogTitled(DWORD process, const std::wstring& title) {
  struct Search {
    DWORD process;
    const std::wstring* title;
    HWND found;
  } search{process, &title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t cls[32] = {};
        GetClassNameW(window, cls, 32);
        if (owner != s->process || std::wstring(cls) != L"#32770" || win32::TextOf(window) != *s->title ||
            !IsWindowVisible(window))
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program, running until the test ends.
class Program {
 public:
  explicit Program(const std::filesystem::path& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + kProgram + L"\"";
    if (!CreateProcessW(kProgram.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.wstring().c_str(), &startup, &process_))
      throw std::runtime_error("cannot start marksend.exe: error " + std::to_string(GetLastError()));
  }
  ~Program() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  DWORD Id() const { return process_.dwProcessId; }
  HWND Window() const {
    return WaitForWindow([&] {
      HWND window = FindWindowW(L"MarksendFormMain", nullptr);
      return window && IsWindowVisible(window) ? window : nullptr;
    });
  }
  // Waits (bounded) for the program to end; its exit code, or -1 while it runs.
  long Ended() const {
    if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION process_{};
};

// Sets the year, clicks the export button and chooses folder in the real
// save dialog; returns the box of the application's title that follows, or
// nullptr when none comes.
HWND ExportIntoAndWaitForTheBox(const Program& program, HWND form, const wchar_t* year,
                                const std::filesystem::path& folder) {
  SetWindowTextW(win32::FindControl(form, "EditYear"), year);
  PostMessageW(win32::FindControl(form, "BtnExport"), BM_CLICK, 0, 0);
  const HWND dialog = WaitForWindow([&] { return DialogTitled(program.Id(), Wide("ส่งออกข้อมูล")); });
  if (!dialog) return nullptr;
  SetDlgItemTextW(dialog, kFileNameBox, (folder / "tev10xml.xml").wstring().c_str());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  return WaitForWindow([&] { return DialogTitled(program.Id(), L"TEV Marksend Site"); });
}

TEST(Win32Program, ExportsThroughTheRealSaveDialog) {
  Workspace workspace(SchoolSql());
  const TempDir out;
  const Program program(workspace.path());
  const HWND form = program.Window();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(win32::TextOf(form), L"Marksend v.2.2  2023-07-23");
  SetWindowTextW(win32::FindControl(form, "EditYear"), L"2566");

  PostMessageW(win32::FindControl(form, "BtnExport"), BM_CLICK, 0, 0);
  const HWND dialog = WaitForWindow([&] { return DialogTitled(program.Id(), Wide("ส่งออกข้อมูล")); });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextIn(GetDlgItem(dialog, kFileNameBox)), L"tev10xml.xml");  // offered at first
  SetDlgItemTextW(dialog, kFileNameBox, (out.path() / "tev10xml.xml").wstring().c_str());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);

  const HWND done = win32::FindControl(form, "LabelEnd");
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(done) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(win32::FindControl(form, "LabelStart")));
  EXPECT_EQ(TextIn(win32::FindControl(form, "LabelRNo")), L"5");
  EXPECT_EQ(
      ReadFile(out / "tev10xml.xml"),
      ExpectedFileBytes(web::SplitLines(ReadFile(SourcePath("tests/export/fixtures/tev10xml.expected")))));
  EXPECT_EQ(ReadFile(out / "input.php"), ExpectedFileBytes(web::SplitLines(web::InputPage())));

  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.Ended(), 0);
}

// The real question box: its caption, the year, Yes and No with No the
// default; No leaves the site as it was. Its picture shows the Thai as the
// box draws it.
TEST(Win32Program, AnEmptyYearIsAskedInTheRealQuestionBox) {
  Workspace workspace(SchoolSql());
  const TempDir out;
  WriteFile(out / "tev10xml.xml", "<Std>old</Std>");
  const Program program(workspace.path());
  const HWND form = program.Window();
  ASSERT_NE(form, nullptr);
  const HWND box = ExportIntoAndWaitForTheBox(program, form, L"2570", out.path());
  ASSERT_NE(box, nullptr);
  const std::wstring texts = TextsIn(box);
  EXPECT_NE(texts.find(Wide("ปีการศึกษา 2570")), std::wstring::npos) << WideToUtf8(texts);
  ASSERT_NE(GetDlgItem(box, IDYES), nullptr);
  ASSERT_NE(GetDlgItem(box, IDNO), nullptr);
  // The default button is drawn as such (Wine's box answers DM_GETDEFID with IDOK whatever it holds).
  auto type = [&](int id) { return GetWindowLongW(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(type(IDNO), BS_DEFPUSHBUTTON);
  EXPECT_EQ(type(IDYES), BS_PUSHBUTTON);
  SaveScreenshot(box, Artifact("win32-question.png"));
  PostMessageW(box, WM_COMMAND, IDNO, 0);

  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(win32::FindControl(form, "LabelStart")); }));
  EXPECT_FALSE(IsWindowVisible(win32::FindControl(form, "LabelEnd")));
  PostMessageW(form, WM_CLOSE, 0, 0);  // waits for the run to end
  EXPECT_EQ(program.Ended(), 0);
  EXPECT_EQ(ReadFile(out / "tev10xml.xml"), "<Std>old</Std>");
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()),
      1);  // nothing staged is left behind
}

// The upload's failure in the real error box, in Thai with the host's
// message after it; its picture shows the Thai as the box draws it.
TEST(Win32Program, AFailedUploadIsToldInTheRealErrorBox) {
  Workspace workspace(SchoolSql());
  const HangUpListener unreachable;
  WriteFile(workspace.path() / "Config.ini",
            ReadFile(workspace.path() / "Config.ini") +
                "\r\n[Publish]\r\nURL=sftp://127.0.0.1:" + std::to_string(unreachable.port()) + "/site/\r\n");
  const TempDir out;
  const Program program(workspace.path());
  const HWND form = program.Window();
  ASSERT_NE(form, nullptr);
  const HWND box = ExportIntoAndWaitForTheBox(program, form, L"2566", out.path());
  ASSERT_NE(box, nullptr);
  const std::wstring texts = TextsIn(box);
  EXPECT_NE(texts.find(Wide("อัปโหลดขึ้นเว็บโฮสต์ไม่สำเร็จ\nติดต่อเว็บโฮสต์ไม่ได้")), std::wstring::npos)
      << WideToUtf8(texts);
  EXPECT_NE(texts.find(L"Cannot reach the web host"), std::wstring::npos) << WideToUtf8(texts);
  SaveScreenshot(box, Artifact("win32-upload-error.png"));
  PostMessageW(box, WM_COMMAND, IDOK, 0);

  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(win32::FindControl(form, "LabelStart")); }));
  EXPECT_FALSE(IsWindowVisible(win32::FindControl(form, "LabelEnd")));
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.Ended(), 0);
  EXPECT_TRUE(std::filesystem::exists(out / "tev10xml.xml"));  // the export is in its folder
}

TEST(Win32Program, StartUpErrorGoesToTheApplicationsErrorBox) {
  Workspace workspace(SchoolSqlWithoutSchoolRecord());
  const Program program(workspace.path());
  const HWND box = WaitForWindow([&] { return DialogTitled(program.Id(), L"TEV Marksend Site"); });
  ASSERT_NE(box, nullptr);
  // The box names the error; OK closes it and the window opens all the same.
  const std::wstring texts = TextsIn(box);
  EXPECT_NE(texts.find(L"ComMSchool"), std::wstring::npos) << WideToUtf8(texts);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const HWND form = program.Window();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TextIn(win32::FindControl(form, "EditYear")), L"0");
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.Ended(), 0);
}

TEST(Win32Program, CarriesItsManifestAndVersion) {
  HMODULE image =
      LoadLibraryExW(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  auto resource = [&](LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(image, name, type);
    if (!found) return std::string();
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    return std::string(bytes, SizeofResource(image, found));
  };
  const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  EXPECT_NE(manifest.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_EQ(manifest.find("dpiAware>"), std::string::npos);  // Windows scales the window
  for (const char* system : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
    EXPECT_NE(manifest.find(system), std::string::npos) << system;                  // Vista .. 10
  const std::string version = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // VS_VERSION_INFO
  ASSERT_GT(version.size(), sizeof(VS_FIXEDFILEINFO));
  const std::wstring wide(reinterpret_cast<const wchar_t*>(version.data()), version.size() / sizeof(wchar_t));
  EXPECT_NE(wide.find(L"TEV Marksend Site"), std::wstring::npos);
  EXPECT_NE(wide.find(L"marksend.exe"), std::wstring::npos);
  EXPECT_NE(wide.find(Wide(MARKSEND_VERSION)), std::wstring::npos);                // the project's version
  const std::size_t signature = version.find(std::string("\xBD\x04\xEF\xFE", 4));  // VS_FIXEDFILEINFO's
  ASSERT_NE(signature, std::string::npos);
  ASSERT_LE(signature + sizeof(VS_FIXEDFILEINFO), version.size());
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, version.data() + signature, sizeof fixed);
  const std::string dotted = std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(fixed.dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(fixed.dwFileVersionLS));
  EXPECT_EQ(dotted, MARKSEND_VERSION);
  EXPECT_NE(resource(L"MAINICON", MAKEINTRESOURCEW(14)).size(), 0u);  // RT_GROUP_ICON
  FreeLibrary(image);
}

}  // namespace
}  // namespace marksend::test
