#include "publish/sftp_packets.h"

#include <libssh/libssh.h>

#include "base/error.h"
#include "publish/stall_watch.h"

namespace marksend {

namespace {

constexpr std::uint8_t kStatus = 101;
// How long one read waits before it looks at the connection again.
constexpr int kReadWaitMs = 1000;

std::uint32_t GetU32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | in[3];
}

}  // namespace

std::string SftpStatusText(std::uint32_t code) {
  switch (code) {
    case SSH_FX_EOF:
      return "the file ended before it was read whole";
    case SSH_FX_NO_SUCH_FILE:
      return "no such file or folder";
    case SSH_FX_PERMISSION_DENIED:
      return "permission denied; check that the login may write in the folder";
    case SSH_FX_FAILURE:
      return "the host refused without saying why";
    case SSH_FX_BAD_MESSAGE:
      return "the host did not understand the request";
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
      return "the connection was lost";
    case SSH_FX_OP_UNSUPPORTED:
      return "the host does not do that";
    default:
      return "the host refused (its SFTP error " + std::to_string(code) + ")";
  }
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void SftpPackets::Lost(const std::string& why) {
  lost_(why);
  throw Error(why);  // lost_ throws; this only if it did not
}

void SftpPackets::Send(std::uint8_t type, std::uint32_t id, const std::vector<std::string_view>& fields,
                       std::string_view tail) {
  std::string body(1, static_cast<char>(type));
  PutU32(body, id);
  for (const std::string_view field : fields) {
    PutU32(body, static_cast<std::uint32_t>(field.size()));
    body += field;
  }
  body += tail;
  std::string packet;
  PutU32(packet, static_cast<std::uint32_t>(body.size()));
  packet += body;
  if (ssh_channel_write(sftp_->channel, packet.data(), static_cast<std::uint32_t>(packet.size())) !=
      static_cast<int>(packet.size()))
    Lost("a request could not be sent");
  watch_.Progress();
}

void SftpPackets::Read(unsigned char* into, std::size_t count) {
  for (std::size_t got = 0; got < count;) {
    const int n = ssh_channel_read_timeout(sftp_->channel, into + got,
                                           static_cast<std::uint32_t>(count - got), 0, kReadWaitMs);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      watch_.Progress();
      continue;
    }
    // Nothing yet: waiting goes on while the connection stands (the watch
    // ends it once nothing has moved for its limit).
    if (n < 0 || ssh_channel_is_eof(sftp_->channel) != 0 || ssh_is_connected(sftp_->session) == 0 ||
        watch_.Stalled())
      Lost("an answer did not come");
  }
}

std::pair<std::uint32_t, std::uint32_t> SftpPackets::ReadStatus() {
  unsigned char head[4];
  Read(head, sizeof head);
  const std::uint32_t length = GetU32(head);
  if (length < 9 || length > 65536) Lost("the host sent an answer of a kind this tool did not ask for");
  std::vector<unsigned char> reply(length);
  Read(reply.data(), length);
  if (reply[0] != kStatus) Lost("the host sent an answer of a kind this tool did not ask for");
  return {GetU32(&reply[1]), GetU32(&reply[5])};
}

}  // namespace marksend
