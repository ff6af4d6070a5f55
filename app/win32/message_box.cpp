#include "app/win32/message_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/form_layout.h"
#include "app/win32/gdi_object.h"
#include "app/win32/window_font.h"
#include "base/error.h"
#include "base/utf16.h"

namespace marksend::win32 {

namespace {

// MessageBox's own identifiers of its icon and its text.
constexpr WORD kIconId = 0x0014;
constexpr WORD kTextId = 0xFFFF;
// In pixels, as the window is laid out (it is not scaled for the screen).
constexpr int kTextPixels = 13;  // the height of the window's Thai captions
constexpr int kMaxTextWidth = 480;
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kGap = 12;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;

struct Button {
  WORD id;
  const wchar_t* caption;
};

// A dialog template in memory: DLGTEMPLATE, no menu, the default class, the
// title, then each item DWORD-aligned. Places and sizes are set when the box
// opens, in pixels.
class BoxTemplate {
 public:
  explicit BoxTemplate(const std::wstring& title) {
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
    Put(head);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog class
    PutText(title);
  }

  void Add(WORD id, WORD atom, DWORD style, const std::wstring& text) {
    if (words_.size() % 2 != 0) words_.push_back(0);
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.id = id;
    Put(item);
    words_.push_back(0xFFFF);
    words_.push_back(atom);
    PutText(text);
    words_.push_back(0);  // no creation data
    ++items_;
  }

  const DLGTEMPLATE* Get() {
    DLGTEMPLATE head;
    std::memcpy(&head, words_.data(), sizeof head);
    head.cdit = items_;
    std::memcpy(words_.data(), &head, sizeof head);
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  template <typename T>
  void Put(const T& part) {
    static_assert(sizeof(T) % sizeof(WORD) == 0);
    const std::size_t at = words_.size();
    words_.resize(at + sizeof(T) / sizeof(WORD));
    std::memcpy(words_.data() + at, &part, sizeof(T));
  }
  void PutText(const std::wstring& text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }

  std::vector<WORD> words_;  // WORD-aligned, and new[] aligns it for the DWORDs
  WORD items_ = 0;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

struct BoxState {
  const std::wstring* text;
  BoxKind kind;
  std::vector<Button> buttons;
  WORD defaultButton;
  Font font;
};

LPCWSTR IconOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error:
      return IDI_ERROR;
    case BoxKind::Question:
      return IDI_QUESTION;
    case BoxKind::Information:
      break;
  }
  return IDI_INFORMATION;
}

UINT SoundOf(BoxKind kind) {
  return kind == BoxKind::Error ? MB_ICONHAND : kind == BoxKind::Question ? MB_ICONQUESTION : MB_ICONASTERISK;
}

// The text's size in the box's font, wrapped at kMaxTextWidth.
SIZE TextSize(HWND control, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(control);
  const HGDIOBJ old = SelectObject(dc, font);
  RECT area{0, 0, kMaxTextWidth, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return SIZE{area.right - area.left, area.bottom - area.top};
}

// Lays the box out in pixels around its text and centres it on its owner,
// or on the screen when it has none.
void LayOut(HWND box, const BoxState& state) {
  const HFONT font = state.font.get();
  const HWND text = GetDlgItem(box, kTextId);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendDlgItemMessageW(box, kIconId, STM_SETICON,
                      reinterpret_cast<WPARAM>(LoadIconW(nullptr, IconOf(state.kind))), 0);

  const SIZE size = TextSize(text, font, *state.text);
  const int textLeft = kMargin + kIconSize + kGap;
  const int contentHeight = std::max<int>(kIconSize, size.cy);
  MoveWindow(GetDlgItem(box, kIconId), kMargin, kMargin, kIconSize, kIconSize, FALSE);
  MoveWindow(text, textLeft, kMargin + (contentHeight - size.cy) / 2, size.cx, size.cy, FALSE);

  const int buttons = static_cast<int>(state.buttons.size());
  const int buttonsWidth = buttons * kButtonWidth + (buttons - 1) * kGap;
  const int width = std::max(textLeft + static_cast<int>(size.cx) + kMargin, buttonsWidth + 2 * kMargin);
  const int buttonsTop = kMargin + contentHeight + kMargin;
  int left = width - kMargin - buttonsWidth;
  for (const Button& button : state.buttons) {
    MoveWindow(GetDlgItem(box, button.id), left, buttonsTop, kButtonWidth, kButtonHeight, FALSE);
    left += kButtonWidth + kGap;
  }

  RECT frame{0, 0, width, buttonsTop + kButtonHeight + kMargin};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
  const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  RECT over;
  const HWND owner = GetWindow(box, GW_OWNER);
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &over))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  SetWindowPos(box, nullptr, over.left + (over.right - over.left - frameWidth) / 2,
               over.top + (over.bottom - over.top - frameHeight) / 2, frameWidth, frameHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<BoxState*>(lParam);
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      LayOut(box, *state);
      SendMessageW(box, DM_SETDEFID, state->defaultButton, 0);
      SetFocus(GetDlgItem(box, state->defaultButton));
      MessageBeep(SoundOf(state->kind));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDYES:
        case IDNO:
          EndDialog(box, LOWORD(wParam));
          return TRUE;
        case IDCANCEL:
          EndDialog(box, state && state->kind == BoxKind::Question ? IDNO : IDOK);
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, BoxKind kind) {
  BoxState state{&text, kind, {}, IDOK, CreateWindowFont(kTextPixels)};
  if (kind == BoxKind::Question)
    state.buttons = {{IDYES, L"Yes"}, {IDNO, L"No"}};
  else
    state.buttons = {{IDOK, L"OK"}};
  state.defaultButton = state.buttons.back().id;

  BoxTemplate layout(Utf8ToWide(form::kApplicationTitle));
  layout.Add(kIconId, kStaticAtom, SS_ICON, L"");
  layout.Add(kTextId, kStaticAtom, SS_LEFT | SS_NOPREFIX, text);
  for (const Button& button : state.buttons)
    layout.Add(button.id, kButtonAtom,
               WS_TABSTOP | (button.id == state.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
               button.caption);
  const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.Get(), owner, BoxProcedure,
                                                 reinterpret_cast<LPARAM>(&state));
  if (chosen <= 0)
    throw Error("The message box could not be shown (error " + std::to_string(GetLastError()) + ").");
  return static_cast<int>(chosen);
}

}  // namespace marksend::win32
