#include "publish/arrival.h"

#include "base/write_failure.h"
#include "publish/site_place.h"

namespace marksend {

void CheckArrived(const std::string& file, std::uint64_t sent, std::optional<std::uint64_t> held) {
  if (!held) throw WriteFailure(file, "the host shows no size for it after the upload");
  if (*held != sent)
    throw WriteFailure(file, "the host holds " + std::to_string(*held) + " of its " + std::to_string(sent) +
                                 " bytes after the upload");
}

void UploadFailed(const std::string& file, const std::string& message, bool hostTakesBytes) {
  if (hostTakesBytes) throw Error(message);
  throw HostFailure(HostFault::DiskFull,
                    WriteFailure(file,
                                 "the web host's disk is full (it takes no more bytes in that folder); make "
                                 "room there, or ask the host for more space, then publish again")
                        .what());
}

}  // namespace marksend
