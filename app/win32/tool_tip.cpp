#include "app/win32/tool_tip.h"

#include <commctrl.h>

#include <vector>

#include "base/error.h"

namespace marksend::win32 {

namespace {

constexpr int kTipWidth = 400;  // pixels before a long reason wraps

// The control itself is the tool. The version-2 size is read by the common
// controls with and without the manifest that selects version 6.
TOOLINFOW ToolOf(HWND control, wchar_t* text) {
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text;
  return tool;
}

}  // namespace

void SetToolTip(HWND& tip, HWND control, const std::wstring& text) {
  if (!tip) {
    tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          GetAncestor(control, GA_ROOT), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tip) throw Error("The tooltip window could not be created.");
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
  }
  std::wstring copy = text;  // the tooltip keeps a copy of its own
  TOOLINFOW tool = ToolOf(control, copy.data());
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (!SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
    throw Error("The tooltip could not be added.");
}

std::wstring ToolTipText(HWND tip, HWND control) {
  if (!tip) return std::wstring();
  std::vector<wchar_t> text(INFOTIPSIZE + 1, L'\0');
  TOOLINFOW tool = ToolOf(control, text.data());
  SendMessageW(tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  return text.data();
}

}  // namespace marksend::win32
