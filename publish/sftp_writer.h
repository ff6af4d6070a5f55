// Writes one open file's bytes over SFTP several requests at a time, reading
// the answers as they come (in whatever order the host sends them): libssh
// 0.10 waits for each write's answer, a round trip lost on every piece. The
// handle's offsets are this object's; libssh's own requests may go on the
// session only once Drain() has read every answer, which it does also when
// a write was refused. Thread rule: the thread that owns the SFTP session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "publish/sftp_packets.h"

namespace marksend {

class SftpWriter {
 public:
  // How many writes may wait for their answers at once.
  static constexpr std::size_t kInFlight = 16;

  // Writes to the open file of handle through packets, chunk bytes a
  // request; messages name the file as file.
  SftpWriter(SftpPackets& packets, std::string_view handle, std::size_t chunk, std::string file);

  // Takes bytes, sending each chunk as it fills. Throws WriteFailure when
  // the host refused a write, and as SftpPackets does.
  void Write(std::string_view bytes);
  // Waits for the answer to every write sent; throws as Write does.
  void Drain();
  // Sends what is left, waits for every answer and gives the bytes written.
  std::uint64_t Finish();

 private:
  void Send();
  void ReadAnswer();

  SftpPackets& packets_;
  std::string_view handle_;
  std::size_t chunk_;
  std::string file_;
  std::string piece_;
  std::uint64_t written_ = 0;
  std::set<std::uint32_t> waiting_;
  std::uint32_t refused_ = 0;  // the first refusal's status code
};

}  // namespace marksend
