// The one wording of a file that could not be written, for every writer.
// Pure; thread-safe.
#pragma once

#include <string>

#include "base/error.h"

namespace marksend {

// file is the file as the person knows it (a path, or a name on a host).
inline Error WriteFailure(const std::string& file, const std::string& why) {
  return Error("Cannot write the file " + file + ": " + why);
}

}  // namespace marksend
