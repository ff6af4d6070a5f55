// Whether a file written on a web host arrived whole, and what to say when
// it did not: the one check that every byte arrived, whatever a server that
// drops writes said of it, and the one wording of a full disk. Pure;
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace marksend {

// The bytes of the small file a host is asked to take after an upload
// failed, to tell whether its disk is full.
inline constexpr std::size_t kRoomProbeBytes = 4096;

// Throws WriteFailure naming file when the host holds another number of
// bytes than were sent, or shows none (held empty).
void CheckArrived(const std::string& file, std::uint64_t sent, std::optional<std::uint64_t> held);

// The upload of file failed with message: throws HostFailure (DiskFull) when
// the host took no more bytes (not even kRoomProbeBytes), else Error with
// message.
[[noreturn]] void UploadFailed(const std::string& file, const std::string& message, bool hostTakesBytes);

}  // namespace marksend
