// Registering the program's own window classes. Thread rule: any thread;
// a class belongs to the whole process.
#pragma once

#include <windows.h>

namespace marksend::win32 {

// Registers cls (its size and, when it has none, the arrow cursor filled in)
// unless a class of its name is registered already, as it is for every
// window after the first. False when it could not be registered.
bool RegisterClassOnce(WNDCLASSEXW cls);

}  // namespace marksend::win32
