#include "publish/host_login.h"

namespace marksend {

namespace {

const char* Scheme(HostLogin::Protocol protocol) {
  switch (protocol) {
    case HostLogin::Protocol::Sftp:
      return "sftp://";
    case HostLogin::Protocol::Ftps:
      return "ftps://";
    case HostLogin::Protocol::Ftp:
      break;
  }
  return "ftp://";
}

}  // namespace

std::string HostLogin::Address() const {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (user.empty() ? "" : user + "@") + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string HostLogin::Describe() const { return Scheme(protocol) + Address() + folder; }

std::string HostLogin::Describe(const std::string& name) const { return Describe() + name; }

}  // namespace marksend
