#include "db/odbc/odbc_connection_string.h"

#include <algorithm>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace marksend::db {

const std::vector<std::string> kKnownSqlServerDrivers = {
    "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "FreeTDS", "SQL Server"};

namespace {

std::string QuotedList(const std::vector<std::string>& names) {
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  return list;
}

enum class DriverKind { kMicrosoft, kFreeTds, kPostgreSql };

DriverKind KindOf(const std::string& driver) {
  if (text::ContainsIgnoringCase(driver, "FreeTDS") || text::ContainsIgnoringCase(driver, "libtdsodbc"))
    return DriverKind::kFreeTds;
  if (text::ContainsIgnoringCase(driver, "PostgreSQL") || text::ContainsIgnoringCase(driver, "psqlodbc"))
    return DriverKind::kPostgreSql;
  return DriverKind::kMicrosoft;  // and any other driver that takes SERVER= as SQL Server's do
}

// "ODBC Driver 18 for SQL Server" and later encrypt by default and refuse the
// self-signed certificate a school's server has.
bool EncryptsByDefault(const std::string& driver) {
  constexpr std::string_view kPrefix = "ODBC Driver ";
  if (driver.size() <= kPrefix.size() ||
      !text::EqualsIgnoringCase(std::string_view(driver).substr(0, kPrefix.size()), kPrefix))
    return false;
  int version = 0;
  for (size_t i = kPrefix.size(); i < driver.size() && driver[i] >= '0' && driver[i] <= '9'; ++i)
    version = version * 10 + (driver[i] - '0');
  return version >= 18 && text::ContainsIgnoringCase(driver, "SQL Server");
}

struct ServerAddress {
  std::string host;  // with any "\instance"
  std::string port;  // digits, or empty
};

// Splits "host,port"; a part after the comma that is not a port stays put.
ServerAddress SplitServer(std::string_view server) {
  const size_t comma = server.rfind(',');
  if (comma != std::string_view::npos) {
    const std::string_view port = text::Trimmed(server.substr(comma + 1));
    if (!port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {std::string(text::Trimmed(server.substr(0, comma))), std::string(port)};
  }
  return {std::string(server), ""};
}

// "(local)" (or ".") alone or before "\instance" names this machine.
std::string LocalAsLoopback(const std::string& host) {
  const size_t slash = host.find('\\');
  const std::string_view name = text::Trimmed(std::string_view(host).substr(0, slash));
  if (!text::EqualsIgnoringCase(name, "(local)") && name != ".") return host;
  return "127.0.0.1" + (slash == std::string::npos ? std::string() : host.substr(slash));
}

// The setting of Config.ini that a key's value comes from, for messages.
const char* SettingOf(const char* key) {
  const std::string_view k(key);
  if (text::EqualsIgnoringCase(k, "UID")) return "User ID";
  if (text::EqualsIgnoringCase(k, "PWD")) return "Password";
  if (text::EqualsIgnoringCase(k, "DATABASE")) return "Database Name";
  return "Database Server";
}

[[noreturn]] void CannotCarry(const char* driver, const char* key, const char* what) {
  throw Error(std::string("The ") + driver + " ODBC driver cannot be given a " + SettingOf(key) +
              " setting that " + what + ": it would receive a different value. Change the " + SettingOf(key) +
              " setting of the section MSSQL, or name another driver with the Driver setting.");
}

bool NeedsBraces(const std::string& value) {
  return value.find(';') != std::string::npos || (!value.empty() && value.front() == '{');
}

// FreeTDS (1.3) reads a braced value up to the first "}" that ends the text
// or comes before ";", and "}}" is no escape: every other value goes in
// braces as it is, and one holding "};" cannot be carried at all.
std::string FreeTdsValue(const char* key, const std::string& value) {
  if (!NeedsBraces(value)) return value;
  if (value.find("};") != std::string::npos) CannotCarry("FreeTDS", key, "contains \"};\"");
  return "{" + value + "}";
}

// psqlODBC takes braces off (and "}}" back to "}") for the password only;
// other values keep braces as part of the name, so they go as they are.
std::string PostgreSqlValue(const char* key, const std::string& value) {
  if (text::EqualsIgnoringCase(key, "PWD")) return OdbcAttributeValue(value);
  if (NeedsBraces(value)) CannotCarry("PostgreSQL", key, "contains \";\" or begins with \"{\"");
  return value;
}

void Add(std::string& out, const char* key, const std::string& value, DriverKind kind) {
  out += key;
  out += '=';
  switch (kind) {
    case DriverKind::kFreeTds:
      out += FreeTdsValue(key, value);
      break;
    case DriverKind::kPostgreSql:
      out += PostgreSqlValue(key, value);
      break;
    case DriverKind::kMicrosoft:
      out += OdbcAttributeValue(value);
      break;
  }
  out += ';';
}

}  // namespace

std::string ChooseOdbcDriver(const std::string& requested, const std::vector<std::string>& installed) {
  auto find = [&installed](const std::string& name) {
    return std::find_if(installed.begin(), installed.end(),
                        [&name](const std::string& s) { return text::EqualsIgnoringCase(s, name); });
  };
  const std::string_view wanted = text::Trimmed(requested);
  if (!wanted.empty()) {
    const auto it = find(std::string(wanted));
    if (it != installed.end()) return *it;
    throw Error("The ODBC driver \"" + std::string(wanted) +
                "\" named by the Driver setting is not installed. " +
                (installed.empty() ? std::string("No ODBC driver is installed.")
                                   : "The installed drivers are " + QuotedList(installed) + "."));
  }
  for (const auto& known : kKnownSqlServerDrivers) {
    const auto it = find(known);
    if (it != installed.end()) return *it;
  }
  throw Error("No ODBC driver for SQL Server is installed. Install one of " +
              QuotedList(kKnownSqlServerDrivers) +
              " (on Debian: the package tdsodbc), or name an installed driver with the Driver setting of the "
              "section MSSQL.");
}

std::string OdbcAttributeValue(const std::string& value) {
  const bool plain =
      value.find_first_of(";{}=") == std::string::npos && text::Trimmed(value).size() == value.size();
  if (plain) return value;
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  braced += '}';
  return braced;
}

std::string OdbcConnectionString(const ServerSettings& settings, const std::string& driver) {
  const DriverKind kind = KindOf(driver);
  ServerAddress address = SplitServer(text::Trimmed(settings.server));
  if (kind != DriverKind::kMicrosoft) address.host = LocalAsLoopback(address.host);

  std::string out = "DRIVER={";
  for (char c : driver) {
    out += c;
    if (c == '}') out += '}';
  }
  out += "};";
  switch (kind) {
    case DriverKind::kMicrosoft:
      Add(out, "SERVER", address.port.empty() ? address.host : address.host + "," + address.port, kind);
      break;
    case DriverKind::kFreeTds:
      Add(out, "SERVER", address.host, kind);
      if (!address.port.empty()) Add(out, "PORT", address.port, kind);
      break;
    case DriverKind::kPostgreSql:
      Add(out, "Servername", address.host, kind);
      if (!address.port.empty()) Add(out, "Port", address.port, kind);
      break;
  }
  Add(out, kind == DriverKind::kPostgreSql ? "Database" : "DATABASE", settings.database, kind);
  if (!settings.username.empty()) {
    Add(out, "UID", settings.username, kind);
    Add(out, "PWD", settings.password, kind);
  } else if (kind == DriverKind::kMicrosoft) {
    out += "Trusted_Connection=yes;";  // no user: the Windows account signs in
  }
  // An explicit version: in its "auto" mode FreeTDS 1.3 retries a login that
  // timed out with the Sybase protocol, and that retry can wait forever.
  if (kind == DriverKind::kFreeTds) out += "TDS_Version=7.4;ClientCharset=UTF-8;";
  if (EncryptsByDefault(driver)) out += "TrustServerCertificate=yes;";
  return out;
}

}  // namespace marksend::db
