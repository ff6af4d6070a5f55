#include "support/tds_login_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "base/utf16.h"
#include "support/loopback.h"

namespace marksend::test {

namespace {

constexpr unsigned char kPreLogin = 0x12;
constexpr unsigned char kLogin7 = 0x10;
constexpr unsigned char kReply = 0x04;

// Reads exactly size bytes, waiting at most a few seconds for each part.
bool ReadAll(int fd, unsigned char* data, size_t size) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    const ssize_t n = read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One whole TDS message (all its packets); false when the peer stopped.
bool ReadMessage(int fd, unsigned char& type, std::vector<unsigned char>& payload) {
  payload.clear();
  for (;;) {
    unsigned char header[8];
    if (!ReadAll(fd, header, sizeof header)) return false;
    type = header[0];
    const size_t length = (static_cast<size_t>(header[2]) << 8) | header[3];
    if (length < 8) return false;
    const size_t at = payload.size();
    payload.resize(at + length - 8);
    if (!ReadAll(fd, payload.data() + at, length - 8)) return false;
    if (header[1] & 0x01) return true;  // end of message
  }
}

void Send(int fd, unsigned char type, const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> packet{type, 0x01, 0, 0, 0, 0, 1, 0};
  const size_t length = payload.size() + 8;
  packet[2] = static_cast<unsigned char>(length >> 8);
  packet[3] = static_cast<unsigned char>(length & 0xFF);
  packet.insert(packet.end(), payload.begin(), payload.end());
  [[maybe_unused]] const ssize_t sent = write(fd, packet.data(), packet.size());
}

unsigned Le16(const std::vector<unsigned char>& p, size_t at) {
  return at + 1 < p.size() ? p[at] | (p[at + 1] << 8) : 0;
}

// A LOGIN7 string field: offset and length (in UTF-16 units) at the given
// place of the offset table; the password bytes are de-obfuscated first.
std::string Field(std::vector<unsigned char> p, size_t entry, bool password) {
  const size_t offset = Le16(p, entry);
  const size_t units = Le16(p, entry + 2);
  if (offset + units * 2 > p.size()) return "<out of range>";
  if (password)
    for (size_t i = offset; i < offset + units * 2; ++i) {
      const unsigned char b = p[i] ^ 0xA5;
      p[i] = static_cast<unsigned char>((b << 4) | (b >> 4));
    }
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(Le16(p, offset + 2 * i));
  return Utf16ToUtf8(text);
}

}  // namespace

TdsLoginListener::TdsLoginListener() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("the TDS listener cannot listen on the loopback address");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TdsLoginListener::~TdsLoginListener() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

std::vector<TdsLoginListener::Login> TdsLoginListener::Logins() {
  std::lock_guard lock(mutex_);
  return logins_;
}

void TdsLoginListener::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ServeOne(client);
    close(client);
  }
}

void TdsLoginListener::ServeOne(int client) {
  unsigned char type = 0;
  std::vector<unsigned char> payload;
  if (!ReadMessage(client, type, payload)) return;
  if (type == kPreLogin) {
    // VERSION (6 bytes) and ENCRYPTION = not supported, so the login comes in clear.
    Send(client, kReply,
         {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xFF, 0x0F, 0x00, 0x07, 0xD0, 0x00,
          0x00, 0x02});
    if (!ReadMessage(client, type, payload)) return;
  }
  if (type != kLogin7) return;
  Login login;
  login.user = Field(payload, 40, false);
  login.password = Field(payload, 44, true);
  login.server = Field(payload, 52, false);
  login.database = Field(payload, 68, false);
  std::lock_guard lock(mutex_);
  logins_.push_back(std::move(login));
}

}  // namespace marksend::test
