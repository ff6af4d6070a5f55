#include "app/win32/control_ids.h"

#include <string>

#include "app/form_layout.h"
#include "base/error.h"

namespace marksend::win32 {

namespace {

struct Search {
  int id;
  HWND found;
};

BOOL CALLBACK MatchId(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (GetDlgCtrlID(child) != search->id) return TRUE;
  search->found = child;
  return FALSE;
}

}  // namespace

int ControlId(std::string_view name) {
  const auto controls = form::Controls();
  const form::Control& control = form::ControlNamed(name);
  return 100 + static_cast<int>(&control - controls.data());
}

HWND FindControl(HWND window, int id) {
  Search search{id, nullptr};
  EnumChildWindows(window, MatchId, reinterpret_cast<LPARAM>(&search));
  if (!search.found) throw Error("no control with identifier " + std::to_string(id));
  return search.found;
}

HWND FindControl(HWND window, std::string_view name) { return FindControl(window, ControlId(name)); }

}  // namespace marksend::win32
