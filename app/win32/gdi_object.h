// Ownership of a GDI object (a font, a brush): deleted with its owner.
// Thread rule: that of the object's user.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace marksend::win32 {

struct GdiObjectDeleter {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};

template <typename Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;

using Font = GdiObject<HFONT>;

}  // namespace marksend::win32
