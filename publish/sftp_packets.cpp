#include "publish/sftp_packets.h"

#include <libssh/libssh.h>

namespace marksend {

namespace {

constexpr std::uint8_t kStatus = 101;

std::uint32_t GetU32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | in[3];
}

}  // namespace

std::string SftpStatusText(std::uint32_t code) {
  switch (code) {
    case SSH_FX_NO_SUCH_FILE:
      return "no such file or folder";
    case SSH_FX_PERMISSION_DENIED:
      return "permission denied";
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
      return "the connection was lost";
    case SSH_FX_OP_UNSUPPORTED:
      return "the host does not do that";
    default:
      return "the host refused (SFTP status " + std::to_string(code) + ")";
  }
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

bool SftpPackets::Send(std::uint8_t type, std::uint32_t id, const std::vector<std::string_view>& fields,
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
  return ssh_channel_write(sftp_->channel, packet.data(), static_cast<std::uint32_t>(packet.size())) ==
         static_cast<int>(packet.size());
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SftpPackets::ReadStatus() {
  const auto read = [this](unsigned char* into, size_t count) {
    for (size_t got = 0; got < count;) {
      const int n = ssh_channel_read_timeout(sftp_->channel, into + got,
                                             static_cast<std::uint32_t>(count - got), 0, 30000);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  unsigned char head[4];
  if (!read(head, sizeof head)) return std::nullopt;
  const std::uint32_t length = GetU32(head);
  if (length < 9 || length > 65536) return std::nullopt;
  std::vector<unsigned char> reply(length);
  if (!read(reply.data(), length) || reply[0] != kStatus) return std::nullopt;
  return std::make_pair(GetU32(&reply[1]), GetU32(&reply[5]));
}

}  // namespace marksend
