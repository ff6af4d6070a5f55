// SFTP requests that the tool sends itself on libssh's SFTP channel, between
// libssh's own requests (libssh 0.10 sends OpenSSH's rename and link
// extensions only in its server, and waits for each write's answer): the
// packets, their ids and the status answers. A connection that is lost, or
// stalls past its watch's limit, ends a request with the owner's lost().
// Thread rule: the thread that owns the SFTP session.
#pragma once

#include <libssh/sftp.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marksend {

class StallWatch;

// An SFTP status code in words a school can act on.
std::string SftpStatusText(std::uint32_t code);

class SftpPackets {
 public:
  static constexpr std::uint8_t kWrite = 6;
  static constexpr std::uint8_t kExtended = 200;

  // lost throws: the connection is gone, or the host broke the protocol.
  SftpPackets(sftp_session sftp, StallWatch& watch, std::function<void(const std::string& why)> lost)
      : sftp_(sftp), watch_(watch), lost_(std::move(lost)) {}

  // An id for a request of this tool's, far from the ids libssh's own take.
  std::uint32_t NextId() { return ++id_; }
  // Sends a request of type with its id, its string fields and then tail as
  // it is.
  void Send(std::uint8_t type, std::uint32_t id, const std::vector<std::string_view>& fields,
            std::string_view tail = {});
  // The next answer, a status: its request's id and code.
  std::pair<std::uint32_t, std::uint32_t> ReadStatus();
  // The connection cannot be used any more, for why.
  [[noreturn]] void Lost(const std::string& why);

 private:
  void Read(unsigned char* into, std::size_t count);

  sftp_session sftp_;
  StallWatch& watch_;
  std::function<void(const std::string& why)> lost_;
  std::uint32_t id_ = 0x7f000000u;
};

// value as SFTP writes it: four bytes, most significant first.
void PutU32(std::string& out, std::uint32_t value);

}  // namespace marksend
