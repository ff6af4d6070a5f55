#include "app/win32/outline_label.h"

#include <algorithm>
#include <memory>

#include "app/win32/window_class.h"
#include "app/win32/window_text.h"

namespace marksend::win32 {

namespace {

constexpr wchar_t kClassName[] = L"MarksendOutlineLabel";
constexpr int kOutline = 1;  // pixels of outline around each glyph

struct LabelState {
  OutlineColours colours;
  HFONT font = nullptr;
};

LabelState* StateOf(HWND label) {
  return reinterpret_cast<LabelState*>(GetWindowLongPtrW(label, GWLP_USERDATA));
}

void Paint(HWND label) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label, &paint);
  RECT area;
  GetClientRect(label, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const LabelState& state = *StateOf(label);
  const HGDIOBJ oldFont = SelectObject(dc, state.font ? state.font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  const std::wstring text = TextOf(label);
  // Thai faces reserve a tall ascent for stacked marks that a caption seldom
  // uses; a baseline one em down keeps the letters inside a Tahoma-sized box.
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  LOGFONTW font{};
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(font), &font);
  const int em = font.lfHeight < 0 ? -font.lfHeight : metrics.tmAscent;
  const int top = kOutline - std::max(0, static_cast<int>(metrics.tmAscent) - em);
  constexpr UINT kFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
  // The outline is the text drawn around its place, then the fill on top.
  SetTextColor(dc, state.colours.outline);
  for (int dy = -kOutline; dy <= kOutline; ++dy)
    for (int dx = -kOutline; dx <= kOutline; ++dx) {
      if (dx == 0 && dy == 0) continue;
      RECT shifted{kOutline + dx, top + dy, area.right, area.bottom};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shifted, kFormat);
    }
  SetTextColor(dc, state.colours.text);
  RECT place{kOutline, top, area.right, area.bottom};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, kFormat);
  SelectObject(dc, oldFont);
  EndPaint(label, &paint);
}

LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(label, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_NCDESTROY:
      delete StateOf(label);
      SetWindowLongPtrW(label, GWLP_USERDATA, 0);
      break;
    case WM_SETFONT:
      StateOf(label)->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(label, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(StateOf(label)->font);
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(label, message, wParam, lParam);
      InvalidateRect(label, nullptr, TRUE);
      return result;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint fills the background itself
    case WM_PAINT:
      Paint(label);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(label, message, wParam, lParam);
}

}  // namespace

HWND CreateOutlineLabel(HWND parent, int id, const wchar_t* caption, RECT place, OutlineColours colours,
                        bool shown) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.lpfnWndProc = LabelProc;
  cls.hInstance = instance;
  cls.lpszClassName = kClassName;
  RegisterClassOnce(cls);
  auto state = std::make_unique<LabelState>(LabelState{colours});
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (shown ? WS_VISIBLE : 0);
  HWND label = CreateWindowExW(0, kClassName, caption, style, place.left, place.top, place.right - place.left,
                               place.bottom - place.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, state.get());
  if (label) state.release();  // the window frees it when destroyed
  return label;
}

OutlineColours OutlineLabelColours(HWND label) { return StateOf(label)->colours; }

}  // namespace marksend::win32
