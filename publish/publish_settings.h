// Config.ini's [Publish] section: the web host a finished export is uploaded
// to, and how to log in there. A section without a URL means no upload. The
// password is kept for the login and never put in a message. Thread rule:
// the caller's thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marksend {

struct PublishSettings {
  enum class Protocol { Sftp, Ftps, Ftp };
  Protocol protocol = Protocol::Sftp;
  std::string host;  // an IPv6 address without its brackets
  int port = 22;
  std::string folder;  // the site's folder on the host, ending with "/"
  std::string user;
  std::string password;           // also the passphrase of a protected key
  std::filesystem::path keyFile;  // an SSH private key; empty: none
  std::string hostKey;            // "SHA256:..." as ssh-keygen -l prints it; empty: none pinned
  std::filesystem::path caFile;   // for FTPS with a private certificate authority
  std::string siteUrl;            // the site's public address; empty: not checked
  // What the person should know before the upload (plain FTP, say).
  std::vector<std::string> warnings;

  // The host and folder as a URL with the user but never the password.
  std::string Describe() const;
};

// The [Publish] section of workingDir/Config.ini; nullopt when it has no URL.
// Throws Error naming the key and saying what to write for a value that
// cannot be used.
std::optional<PublishSettings> LoadPublishSettings(const std::filesystem::path& workingDir);

}  // namespace marksend
