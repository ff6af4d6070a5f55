// Where a web host is and how to log in there: what Config.ini's [Publish]
// URL and keys give, as one value that names itself for messages (never with
// the password). Thread rule: a value; copy it freely.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "publish/secret.h"

namespace marksend {

struct HostLogin {
  enum class Protocol { Sftp, Ftps, Ftp };
  Protocol protocol = Protocol::Sftp;
  std::string host;  // an IPv6 address without its brackets
  int port = 22;
  std::string user;
  Secret password;                // also the passphrase of a protected key
  std::filesystem::path keyFile;  // an SSH private key; empty: none
  std::string hostKey;            // "SHA256:..." as ssh-keygen -l prints it; empty: none pinned
  std::filesystem::path caFile;   // FTPS with a private certificate authority; empty: the system's
  // The site's folder on the host, beginning and ending with "/": as the SFTP
  // server shows it, or from where the FTP login starts.
  std::string folder = "/";
  // How long the host may show no progress (take no byte, send no answer)
  // before the upload gives up on it.
  std::chrono::seconds stallLimit{60};

  // user@host:port, an IPv6 address in brackets.
  std::string Address() const;
  // The folder as a URL with the user but never the password.
  std::string Describe() const;
  // The file name in the folder, likewise.
  std::string Describe(const std::string& name) const;
};

}  // namespace marksend
