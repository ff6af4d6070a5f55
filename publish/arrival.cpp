#include "publish/arrival.h"

#include "base/write_failure.h"

namespace marksend {

void CheckArrived(const std::string& file, std::uint64_t sent, std::optional<std::uint64_t> held) {
  if (!held) throw WriteFailure(file, "the host shows no size for it after the upload");
  if (*held != sent)
    throw WriteFailure(file, "the host holds " + std::to_string(*held) + " of its " + std::to_string(sent) +
                                 " bytes after the upload");
}

}  // namespace marksend
