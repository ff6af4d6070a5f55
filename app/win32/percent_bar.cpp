#include "app/win32/percent_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "app/percent_rule.h"
#include "app/win32/window_class.h"

namespace marksend::win32 {

namespace {

constexpr wchar_t kClassName[] = L"MarksendPercentBar";

struct BarState {
  int maximum = 100;
  int position = 0;
  HFONT font = nullptr;
};

BarState* StateOf(HWND bar) { return reinterpret_cast<BarState*>(GetWindowLongPtrW(bar, GWLP_USERDATA)); }

// The caption follows every change, so that it always reads what is drawn.
void Changed(HWND bar) {
  const BarState& state = *StateOf(bar);
  SetWindowTextW(bar, std::to_wstring(PercentShown(state.position, state.maximum)).c_str());
  InvalidateRect(bar, nullptr, FALSE);
}

void Paint(HWND bar) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(bar, &paint);
  const BarState& state = *StateOf(bar);
  RECT frame;
  GetClientRect(bar, &frame);
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT inside = frame;
  InflateRect(&inside, -1, -1);
  FillRect(dc, &inside, GetSysColorBrush(COLOR_WINDOW));
  const int width = inside.right - inside.left;
  const int filled = state.maximum > 0
                         ? static_cast<int>(static_cast<long long>(width) *
                                            std::clamp(state.position, 0, state.maximum) / state.maximum)
                         : 0;
  RECT done = inside;
  done.right = inside.left + filled;
  FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));

  // The number reads in the text colour over the empty part and inverted over the bar.
  const std::wstring text = std::to_wstring(PercentShown(state.position, state.maximum));
  const HGDIOBJ oldFont = SelectObject(dc, state.font ? state.font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, kFormat);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, done.left, done.top, done.right, done.bottom);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, kFormat);
  RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
  EndPaint(bar, &paint);
}

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new BarState));
      break;
    case WM_CREATE:
      Changed(bar);
      return 0;
    case WM_NCDESTROY:
      delete StateOf(bar);
      SetWindowLongPtrW(bar, GWLP_USERDATA, 0);
      break;
    case WM_SETFONT:
      StateOf(bar)->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(bar, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(StateOf(bar)->font);
    case PBM_SETRANGE32: {
      BarState& state = *StateOf(bar);
      const LRESULT previous = MAKELRESULT(0, std::clamp(state.maximum, 0, 0xFFFF));
      state.maximum = static_cast<int>(lParam);
      Changed(bar);
      return previous;
    }
    case PBM_SETPOS: {
      BarState& state = *StateOf(bar);
      const int previous = state.position;
      state.position = static_cast<int>(wParam);
      Changed(bar);
      return previous;
    }
    case PBM_GETPOS:
      return StateOf(bar)->position;
    case PBM_GETRANGE: {
      const BarState& state = *StateOf(bar);
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{0, state.maximum};
      return wParam ? 0 : state.maximum;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      Paint(bar);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(bar, message, wParam, lParam);
}

}  // namespace

HWND CreatePercentBar(HWND parent, int id, RECT place) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.lpfnWndProc = BarProc;
  cls.hInstance = instance;
  cls.lpszClassName = kClassName;
  RegisterClassOnce(cls);
  return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

}  // namespace marksend::win32
