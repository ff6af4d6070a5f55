// The identifiers of the main window's controls, by which the window and its
// tests find them. Thread rule: any thread for the numbers; FindControl on
// the window's thread.
#pragma once

#include <windows.h>

#include <string_view>

namespace marksend::win32 {

// The visible controls are numbered in the order of the layout, from 100.
int ControlId(std::string_view name);

// The two memos that carry the page texts, never shown.
inline constexpr int kIdMinput = 200;
inline constexpr int kIdMgradeviewer = 201;

// The control with that identifier anywhere inside the window; throws
// Error when there is none.
HWND FindControl(HWND window, int id);
HWND FindControl(HWND window, std::string_view name);

}  // namespace marksend::win32
