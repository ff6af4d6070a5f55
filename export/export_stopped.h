// How a run ends early when its host asks it to stop: every long loop of a
// run checks between rows, and the worker catches ExportStopped at its top,
// writing nothing further and reporting nothing.
#pragma once

#include <exception>

#include "export/export_host.h"

namespace marksend {

class ExportStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "The export was stopped."; }
};

// Throws ExportStopped when the host asks the run to stop.
inline void CheckStop(const ExportHost& host) {
  if (host.StopRequested()) throw ExportStopped();
}

}  // namespace marksend
