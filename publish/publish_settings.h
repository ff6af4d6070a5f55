// Config.ini's [Publish] section: the web host a finished export is uploaded
// to, and how to log in there. A section without a URL means no upload. The
// password is kept for the login and never put in a message. Thread rule:
// the caller's thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "publish/host_login.h"

namespace marksend {

struct PublishSettings {
  HostLogin login;
  std::string siteUrl;  // the site's public address; empty: not checked
  // What the person should know before the upload (plain FTP, say).
  std::vector<std::string> warnings;

  // The host and folder as a URL with the user but never the password.
  std::string Describe() const { return login.Describe(); }
};

// The [Publish] section of workingDir/Config.ini; nullopt when it has no URL.
// Throws Error naming the key and saying what to write for a value that
// cannot be used.
std::optional<PublishSettings> LoadPublishSettings(const std::filesystem::path& workingDir);

}  // namespace marksend
