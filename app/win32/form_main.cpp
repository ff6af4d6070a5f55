#include "app/win32/form_main.h"

#include <commctrl.h>

#include <filesystem>
#include <functional>

#include "app/connection_settings.h"
#include "app/form_layout.h"
#include "app/output_folder.h"
#include "app/school_record.h"
#include "app/win32/control_ids.h"
#include "app/win32/dialogs.h"
#include "app/win32/escaped_error.h"
#include "app/win32/outline_label.h"
#include "app/win32/percent_bar.h"
#include "app/win32/tool_tip.h"
#include "app/win32/window_class.h"
#include "app/win32/window_export_host.h"
#include "app/win32/window_font.h"
#include "app/win32/window_text.h"
#include "base/error.h"
#include "base/utf16.h"
#include "export/academic_year.h"
#include "export/export_thread.h"
#include "formats/date_format.h"
#include "formats/ini_file.h"
#include "web/page_texts.h"

namespace marksend::win32 {

TFormMain* FormMain = nullptr;

namespace {

constexpr wchar_t kFormClass[] = L"MarksendFormMain";
constexpr wchar_t kPanelClass[] = L"MarksendPanel";
constexpr wchar_t kBevelClass[] = L"MarksendBevel";

COLORREF ColourOf(form::Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

RECT PlaceOf(const form::Control& layout) {
  return RECT{layout.left, layout.top, layout.left + layout.width, layout.top + layout.height};
}

// Panels and bevels keep the font they are given, as every control does,
// though they draw no text.
bool HoldFont(HWND window, UINT message, WPARAM wParam, LRESULT& result) {
  if (message == WM_SETFONT) {
    SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
    result = 0;
    return true;
  }
  if (message == WM_GETFONT) {
    result = GetWindowLongPtrW(window, GWLP_USERDATA);
    return true;
  }
  return false;
}

// A raised panel; what its controls tell their parent goes on to the form.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result; HoldFont(panel, message, wParam, result)) return result;
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      return SendMessageW(GetParent(panel), message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(panel, &paint);
      RECT area;
      GetClientRect(panel, &area);
      DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
      EndPaint(panel, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(panel, message, wParam, lParam);
  }
}

// A sunken frame around other controls, beneath them in the z-order: it
// fills what they leave of its area and draws its edge.
LRESULT CALLBACK BevelProc(HWND bevel, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result; HoldFont(bevel, message, wParam, result)) return result;
  if (message != WM_PAINT) return DefWindowProcW(bevel, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(bevel, &paint);
  RECT area;
  GetClientRect(bevel, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &area, EDGE_ETCHED, BF_RECT);
  EndPaint(bevel, &paint);
  return 0;
}

// The export button is a speed button: it never takes the keyboard focus.
LRESULT CALLBACK NoFocusButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR) {
  if (message == WM_SETFOCUS) {
    SetFocus(wParam ? reinterpret_cast<HWND>(wParam) : GetParent(button));
    return 0;
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

void RegisterClasses(HINSTANCE instance, WNDPROC formProc) {
  WNDCLASSEXW cls{};
  cls.hInstance = instance;
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpfnWndProc = formProc;
  cls.lpszClassName = kFormClass;
  // The program's icon, where the program carries one (not the tests).
  cls.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  cls.hIconSm =
      static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!RegisterClassOnce(cls)) throw Error("The main window's class could not be registered.");
  cls.hIcon = cls.hIconSm = nullptr;
  cls.lpfnWndProc = PanelProc;
  cls.lpszClassName = kPanelClass;
  RegisterClassOnce(cls);
  cls.lpfnWndProc = BevelProc;
  cls.lpszClassName = kBevelClass;
  RegisterClassOnce(cls);
}

// A memo that is never seen: a hidden window whose text is the whole page,
// as carried. Not an edit control, which would lay out (and, under Wine,
// shape with Uniscribe) every line of a text nobody looks at.
HWND MakeMemo(HWND form, int id, std::string_view text) {
  return CreateWindowExW(0, WC_STATICW, Utf8ToWide(text).c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 10,
                         10, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TFormMain::TFormMain(Dialogs& dialogs)
    : dialogs_(dialogs),
      host_(std::make_unique<WindowExportHost>(*this)),
      font11_(CreateWindowFont(form::kFontPixels)),
      font13_(CreateWindowFont(13)),
      font13Thai_(CreateWindowFont(13, THAI_CHARSET)),
      font16_(CreateWindowFont(16)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS;
  InitCommonControlsEx(&controls);
  RegisterClasses(instance, FormProc);

  // Fixed single border, system menu and minimise only; centred on the desktop.
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  constexpr DWORD kExStyle = WS_EX_APPWINDOW;
  RECT outer{0, 0, form::kWidth, form::kHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  RECT desktop;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
  const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;
  hwnd_ = CreateWindowExW(kExStyle, kFormClass, Utf8ToWide(form::kWindowCaption).c_str(), kStyle, left, top,
                          width, height, nullptr, nullptr, instance, this);
  if (!hwnd_) throw Error("The main window could not be created.");
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font11_.get()), FALSE);
  try {
    BuildControls();
  } catch (...) {
    DestroyWindow(hwnd_);  // no destructor runs for a half-made window
    throw;
  }
  FormMain = this;
}

TFormMain::~TFormMain() {
  StopExportAndWait();
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  if (FormMain == this) FormMain = nullptr;
}

HWND TFormMain::MakeControl(const char* name, const wchar_t* windowClass, DWORD style, HFONT font) {
  const form::Control& layout = form::ControlNamed(name);
  const HWND parent = std::string_view(layout.parent) == "PanelTop"    ? PanelTop
                      : std::string_view(layout.parent) == "PanelMain" ? PanelMain
                                                                       : hwnd_;
  style |= WS_CHILD | WS_CLIPSIBLINGS | (layout.shownAtStart ? WS_VISIBLE : 0);
  HWND control = CreateWindowExW(0, windowClass, Utf8ToWide(layout.caption).c_str(), style, layout.left,
                                 layout.top, layout.width, layout.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(name))),
                                 GetModuleHandleW(nullptr), nullptr);
  if (!control) throw Error(std::string("The control ") + name + " could not be created.");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void TFormMain::BuildControls() {
  // The memos are never seen; they carry the page texts that a run writes out.
  Minput = MakeMemo(hwnd_, kIdMinput, web::InputPage());
  Mgradeviewer = MakeMemo(hwnd_, kIdMgradeviewer, web::GradeViewerPage());

  PanelTop = MakeControl("PanelTop", kPanelClass, WS_CLIPCHILDREN, font11_.get());
  PanelMain = MakeControl("PanelMain", kPanelClass, WS_CLIPCHILDREN, font11_.get());

  Bevel1 = MakeControl("Bevel1", kBevelClass, 0, font11_.get());
  auto outline = [&](const char* name) {
    const form::Control& layout = form::ControlNamed(name);
    HWND label = CreateOutlineLabel(layout.parent == std::string_view("PanelTop") ? PanelTop : PanelMain,
                                    ControlId(name), Utf8ToWide(layout.caption).c_str(), PlaceOf(layout),
                                    OutlineColours{ColourOf(layout.text), ColourOf(layout.outline)},
                                    layout.shownAtStart);
    if (!label) throw Error(std::string("The control ") + name + " could not be created.");
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font16_.get()), FALSE);
    return label;
  };
  fcLabel1 = outline("fcLabel1");
  Label1 = MakeControl("Label1", WC_STATICW, SS_RIGHT | SS_NOPREFIX | SS_CENTERIMAGE, font11_.get());

  // The spin edit: digits only, its arrows inside its own box.
  EditYear =
      MakeControl("EditYear", WC_EDITW, ES_NUMBER | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER, font11_.get());
  RECT box;
  GetClientRect(EditYear, &box);
  const int arrows = GetSystemMetrics(SM_CXVSCROLL);
  editYearSpin_ = CreateWindowExW(
      0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS,
      box.right - arrows, 0, arrows, box.bottom, EditYear, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(EditYear, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, arrows));
  SendMessageW(editYearSpin_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(EditYear), 0);
  SendMessageW(editYearSpin_, UDM_SETRANGE32, 0, 99999);  // no bound met in practice
  SendMessageW(editYearSpin_, UDM_SETPOS32, 0, 0);

  BtnExport = MakeControl("BtnExport", WC_BUTTONW, BS_PUSHBUTTON | BS_OWNERDRAW, font13Thai_.get());
  SetWindowSubclass(BtnExport, NoFocusButtonProc, 1, 0);

  const form::Control& bar = form::ControlNamed("ProgressBar");
  ProgressBar = CreatePercentBar(PanelTop, ControlId("ProgressBar"), PlaceOf(bar));
  if (!ProgressBar) throw Error("The control ProgressBar could not be created.");
  SendMessageW(ProgressBar, WM_SETFONT, reinterpret_cast<WPARAM>(font11_.get()), FALSE);
  LabelRecNo = MakeControl("LabelRecNo", WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, font13_.get());
  LabelRNo = MakeControl("LabelRNo", WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, font13_.get());

  Bevel2 = MakeControl("Bevel2", kBevelClass, 0, font11_.get());
  LabelDBerror = outline("LabelDBerror");
  LabelStart = outline("LabelStart");
  LabelEnd = outline("LabelEnd");

  // The bevels frame the others, so they lie beneath them.
  for (HWND bevel : {Bevel1, Bevel2}) SetWindowPos(bevel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TFormMain::FormCreate() {
  try {
    ConnectDatabase(DBConnection, std::filesystem::current_path());
  } catch (const DatabaseUnavailable&) {
    SetShown(LabelDBerror, true);  // the reason is dropped
  } catch (const UnreadableSettings& e) {
    // Not the connection's fault: the label names the file, its tip the reason.
    SetWindowTextW(LabelDBerror, Utf8ToWide(form::kUnreadableSettingsCaption).c_str());
    SetToolTip(labelDBerrorTip_, LabelDBerror, Utf8ToWide(e.what()));
    SetShown(LabelDBerror, true);
  }
  if (DBConnection.Connected()) DefaultYear = LoadSchoolRecord(QuerySchool, Today());
  SendMessageW(editYearSpin_, UDM_SETPOS32, 0, DefaultYear);
  SetWindowTextW(EditYear, std::to_wstring(DefaultYear).c_str());
}

void TFormMain::BtnExportClick() {
  try {
    // The box takes any digits; a year outside the rule is refused before
    // the save dialog, so nothing is chosen in vain.
    if (const auto problem = AcademicYearProblem(WideToUtf8(TextOf(EditYear)))) {
      dialogs_.Error(hwnd_, Utf8ToWide(*problem));
      return;
    }
    const bool startWasShown = Shown(LabelStart);
    const bool endWasShown = Shown(LabelEnd);
    SetShown(LabelEnd, false);
    SetShown(LabelStart, true);
    const std::optional<std::wstring> chosen = dialogs_.SaveFileName(hwnd_);
    if (!chosen) {
      // Nothing was started, so the labels go back as they were, unless a
      // run that ended while the dialog was open has set them since.
      if (Shown(LabelStart) && !Shown(LabelEnd)) {
        SetShown(LabelStart, startWasShown);
        SetShown(LabelEnd, endWasShown);
      }
      return;
    }
    OutputFolder = FolderOfChosenPath(WideToUtf8(*chosen), NativeSeparator(), OutputFolder);
    StartExport();
  } catch (...) {
    ShowEscapedError(dialogs_, hwnd_);
  }
}

void TFormMain::StartExport() {
  if (ExportRunning) {
    dialogs_.Information(hwnd_, Utf8ToWide(form::kStillRunningMessage));
    return;
  }
  ExportRunning = true;
  // A run that ended while the dialog was open may have shown the success
  // label since the click hid it; the new run is not done yet.
  SetShown(LabelEnd, false);
  SetShown(LabelStart, true);
  host_->RequestStop(false);
  try {
    TExportThread::Start(std::make_unique<TExportThread>(*host_, DBConnection));
  } catch (...) {
    ExportRunning = false;  // no worker exists to clear it
    throw;
  }
}

bool TFormMain::StopAsked() const { return host_->StopRequested(); }

std::wstring TFormMain::ConnectionLabelTip() const { return ToolTipText(labelDBerrorTip_, LabelDBerror); }

void TFormMain::FormClose() {
  // The worker uses the connection, so it must be gone before the connection closes.
  StopExportAndWait();
  DisconnectDatabase(DBConnection);
}

void TFormMain::StopExportAndWait() {
  if (!ExportRunning) return;
  host_->RequestStop(true);
  DBConnection.Interrupt();  // a statement the worker waits for ends now
  // The worker's calls onto this thread are sent messages: serve those alone
  // until its last one clears the flag. The user's input waits meanwhile.
  while (ExportRunning) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (ExportRunning) MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_SENDMESSAGE, 0);
  }
}

void TFormMain::DrawButton(const DRAWITEMSTRUCT& item) {
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  RECT area = item.rcItem;
  DrawFrameControl(item.hDC, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  if (pressed) OffsetRect(&area, 1, 1);
  const std::wstring text = TextOf(item.hwndItem);
  const HGDIOBJ oldFont = SelectObject(item.hDC, font13Thai_.get());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, ColourOf(form::ControlNamed("BtnExport").text));
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(item.hDC, oldFont);
}

LRESULT TFormMain::ColourStatic(HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  for (const form::Control& layout : form::Controls())
    if (ControlId(layout.name) == id) SetTextColor(dc, ColourOf(layout.text));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK TFormMain::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TFormMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || !self->hwnd_) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT TFormMain::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRunOnWindowThread:
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == BtnExport && HIWORD(wParam) == BN_CLICKED)
        PostMessageW(hwnd_, kExportClicked, 0, 0);
      return 0;
    case kExportClicked:
      BtnExportClick();
      return 0;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.hwndItem != BtnExport) break;
      DrawButton(item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      return ColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      try {
        FormClose();
      } catch (...) {
        ShowEscapedError(dialogs_, hwnd_);
      }
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      if (quitWhenClosed_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace marksend::win32
