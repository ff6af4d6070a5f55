#include "app/win32/window_class.h"

namespace marksend::win32 {

bool RegisterClassOnce(WNDCLASSEXW cls) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(cls.hInstance, cls.lpszClassName, &existing)) return true;
  cls.cbSize = sizeof(cls);
  if (!cls.hCursor) cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  return RegisterClassExW(&cls) != 0;
}

}  // namespace marksend::win32
