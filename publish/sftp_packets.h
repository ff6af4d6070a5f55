// SFTP requests that the tool sends itself on libssh's SFTP channel, between
// libssh's own requests (libssh 0.10 sends OpenSSH's rename and link
// extensions only in its server, and waits for each write's answer): the
// packets, their ids and the status answers. Thread rule: the thread that
// owns the SFTP session.
#pragma once

#include <libssh/sftp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marksend {

// An SFTP status code in words.
std::string SftpStatusText(std::uint32_t code);

class SftpPackets {
 public:
  static constexpr std::uint8_t kWrite = 6;
  static constexpr std::uint8_t kExtended = 200;

  explicit SftpPackets(sftp_session sftp) : sftp_(sftp) {}

  // An id for a request of this tool's, far from the ids libssh's own take.
  std::uint32_t NextId() { return ++id_; }
  // Sends a request of type with its id, its string fields and then tail as
  // it is; false when the connection is lost.
  bool Send(std::uint8_t type, std::uint32_t id, const std::vector<std::string_view>& fields,
            std::string_view tail = {});
  // The next answer, a status: its request's id and code; nullopt when the
  // connection is lost or the answer is not a status.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> ReadStatus();

 private:
  sftp_session sftp_;
  std::uint32_t id_ = 0x7f000000u;
};

// value as SFTP writes it: four bytes, most significant first.
void PutU32(std::string& out, std::uint32_t value);

}  // namespace marksend
