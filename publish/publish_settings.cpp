#include "publish/publish_settings.h"

#include <cctype>
#include <cstdio>

#include "base/error.h"
#include "base/path_text.h"
#include "base/text.h"
#include "formats/ini_file.h"
#include "os/secrets.h"

namespace marksend {

namespace {

constexpr const char* kSection = "Publish";

[[noreturn]] void Refuse(const std::string& key, const std::string& what) {
  throw Error("Config.ini, [Publish] " + key + ": " + what);
}

// %XX escapes decoded, so that a folder may hold spaces and other bytes.
std::string Decoded(std::string_view text, const char* key) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      Refuse(key, "a % must be followed by two hexadecimal digits");
    out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// The protocol and its port that scheme names.
void ReadScheme(std::string_view scheme, bool plainFtp, PublishSettings& settings) {
  HostLogin& login = settings.login;
  if (text::EqualsIgnoringCase(scheme, "sftp")) {
    login.protocol = HostLogin::Protocol::Sftp;
    login.port = 22;
  } else if (text::EqualsIgnoringCase(scheme, "ftps")) {
    login.protocol = HostLogin::Protocol::Ftps;
    login.port = 21;
  } else if (text::EqualsIgnoringCase(scheme, "ftp")) {
    if (!plainFtp)
      Refuse("URL",
             "plain ftp:// sends the password across the network in clear. Use sftp:// or ftps://, or "
             "set Plain FTP=yes to accept that.");
    login.protocol = HostLogin::Protocol::Ftp;
    login.port = 21;
    settings.warnings.push_back("The upload uses plain FTP: the password crosses the network in clear.");
  } else {
    Refuse("URL", "write the host's address as sftp://host/folder/ or ftps://host/folder/.");
  }
}

// [user@]host[:port] into login.
void ReadAuthority(std::string_view authority, HostLogin& login) {
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    // Decoded first: %3A is a colon too.
    const std::string user = Decoded(authority.substr(0, at), "URL");
    if (user.find(':') != std::string::npos)
      Refuse("URL", "it holds a password; write the password under Password instead.");
    if (login.user.empty()) login.user = user;
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (authority.starts_with('[')) {  // [IPv6]:port
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) Refuse("URL", "an IPv6 address needs its closing ].");
    login.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && !authority.starts_with(':')) Refuse("URL", "after the ] comes :port or /.");
    port = authority.empty() ? port : authority.substr(1);
  } else {
    const size_t colon = authority.find(':');
    login.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (login.host.empty()) Refuse("URL", "it names no host.");
  if (!port.empty()) {
    int number = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || number > 65535) Refuse("URL", "the port must be a number from 1 to 65535.");
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) Refuse("URL", "the port must be a number from 1 to 65535.");
    login.port = number;
  }
}

// The folder of the URL's path, which names the site's folder itself.
std::string ReadFolder(std::string_view path) {
  if (path.find_first_of("?#") != std::string_view::npos)
    Refuse("URL", "a host folder has no ? or #; write the folder only.");
  std::string folder = Decoded(path, "URL");
  if (!folder.ends_with('/')) folder += '/';
  for (size_t start = 0; start < folder.size();) {
    const size_t end = folder.find('/', start);
    if (folder.compare(start, end - start, "..") == 0)
      Refuse("URL",
             "a .. in the folder would publish into the folder above; write the site's folder itself.");
    start = end + 1;
  }
  return folder;
}

// Reads scheme://[user@]host[:port]/path/ into settings. The text is never
// quoted back: it may hold a password typed in the wrong place.
void ReadUrl(std::string_view url, bool plainFtp, PublishSettings& settings) {
  const size_t schemeEnd = url.find("://");
  ReadScheme(schemeEnd == std::string_view::npos ? url.substr(0, 0) : url.substr(0, schemeEnd), plainFtp,
             settings);
  const std::string_view rest = url.substr(schemeEnd + 3);
  const size_t pathStart = rest.find('/');
  ReadAuthority(rest.substr(0, pathStart), settings.login);
  settings.login.folder = ReadFolder(pathStart == std::string_view::npos ? "/" : rest.substr(pathStart));
}

bool IsBase64(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }

}  // namespace

std::optional<PublishSettings> LoadPublishSettings(const std::filesystem::path& workingDir) {
  const IniFile ini(workingDir / "Config.ini");
  const std::string url = ini.ReadString(kSection, "URL", "");
  if (url.empty()) return std::nullopt;
  PublishSettings settings;
  HostLogin& login = settings.login;
  login.user = ini.ReadString(kSection, "User", "");
  login.password = ini.ReadString(kSection, "Password", "");
  const std::string plain = ini.ReadString(kSection, "Plain FTP", "no");
  if (!text::EqualsIgnoringCase(plain, "yes") && !text::EqualsIgnoringCase(plain, "no"))
    Refuse("Plain FTP", "write yes or no.");
  ReadUrl(url, text::EqualsIgnoringCase(plain, "yes"), settings);

  if (const std::string key = ini.ReadString(kSection, "Key File", ""); !key.empty()) {
    login.keyFile = workingDir / PathFromText(key);
    if (const std::optional<unsigned> mode = PermissionsOpenToOthers(login.keyFile)) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", *mode);
      Refuse("Key File",
             PathText(login.keyFile) + " can be read by others than its owner (permissions " + octal +
                 "); OpenSSH refuses such a private key, and so does this tool. Make it its owner's "
                 "only (chmod 600), then publish again.");
    }
  }
  if (const std::string ca = ini.ReadString(kSection, "CA File", ""); !ca.empty())
    login.caFile = workingDir / PathFromText(ca);

  login.hostKey = ini.ReadString(kSection, "Host Key", "");
  if (!login.hostKey.empty()) {
    // SHA256: and the digest's 32 bytes in base64 without padding.
    const std::string_view digest =
        std::string_view(login.hostKey).substr(std::min<size_t>(7, login.hostKey.size()));
    bool valid = login.hostKey.starts_with("SHA256:") && digest.size() == 43;
    for (char c : digest) valid = valid && IsBase64(c);
    if (!valid)
      Refuse("Host Key",
             "write the server's SHA-256 key fingerprint as ssh-keygen -l prints it (SHA256: and 43 "
             "characters); the first upload without it names the server's.");
  }

  settings.siteUrl = ini.ReadString(kSection, "Site URL", "");
  if (!settings.siteUrl.empty()) {
    const std::string_view site(settings.siteUrl);
    if (!text::EqualsIgnoringCase(site.substr(0, 7), "http://") &&
        !text::EqualsIgnoringCase(site.substr(0, 8), "https://"))
      Refuse("Site URL", "write the site's public address, starting with https:// or http://.");
  }
  return settings;
}

}  // namespace marksend
