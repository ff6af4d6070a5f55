#include "app/connection_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>

#include "base/path_text.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::TempDir;

struct SettingsCase {
  const char* name;
  std::optional<std::string> ini;  // nothing: no Config.ini at all
  const char* provider;
  const char* server;  // "{keep}": left as the connection held it
  const char*
      database;  // "{wd}": the working directory; "{sep}"/"{other}": the native separator / the other one
  const char* user;
  const char* password;
  const char* driver;
};

const SettingsCase kSettingsCases[] = {
    {"NoConfigFile", std::nullopt, "Access", "{keep}", "{wd}{sep}TEV10DB.mdb", "{keep}", "kel72", "{keep}"},
    {"FullPathUnchanged", "[MSAccess]\nDatabase File={sep}srv{sep}school{sep}data.mdb\n", "Access", "{keep}",
     "{sep}srv{sep}school{sep}data.mdb", "{keep}", "kel72", "{keep}"},
    {"FolderValueUnchanged", "[MSAccess]\nDatabase File=data{sep}TEV10DB.mdb\n", "Access", "{keep}",
     "data{sep}TEV10DB.mdb", "{keep}", "kel72", "{keep}"},
    // Only the native separator counts; the other one is part of a name.
    {"OtherSeparatorIsNoSeparator",
     "[Database]\nProvider=MSAccess\n[MSAccess]\nDatabase File=data{other}x.mdb\n", "Access", "{keep}",
     "{wd}{sep}data{other}x.mdb", "{keep}", "kel72", "{keep}"},
    {"EmptyFileName", "[MSAccess]\nDatabase File=\n", "Access", "{keep}", "{wd}{sep}", "{keep}", "kel72",
     "{keep}"},
    {"AccessPasswordIgnored", "[MSAccess]\nPassword=secret\nDatabase File=a.mdb\n", "Access", "{keep}",
     "{wd}{sep}a.mdb", "{keep}", "kel72", "{keep}"},
    {"LowerCaseProvider",
     "[Database]\nProvider=msaccess\n[MSSQL]\nDatabase Server=db1\nDatabase Name=School\nUser ID=u\n"
     "Password=p\n",
     "SQL Server", "db1", "School", "u", "p", ""},
    {"EmptyProvider", "[Database]\nProvider=\n[MSAccess]\nDatabase File=a.mdb\n", "SQL Server", "(local)",
     "TEV10", "sa", "kel72", ""},
    {"OtherProviderNoSection", "[Database]\nProvider=Oracle\n", "SQL Server", "(local)", "TEV10", "sa",
     "kel72", ""},
    {"EmptySqlServerPassword", "[Database]\nProvider=MSSQL\n[MSSQL]\nPassword=\n", "SQL Server", "(local)",
     "TEV10", "sa", "", ""},
    {"DriverKey", "[Database]\nProvider=MSSQL\n[MSSQL]\nDriver=FreeTDS\n", "SQL Server", "(local)", "TEV10",
     "sa", "kel72", "FreeTDS"},
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// The case's text with its placeholders filled in.
std::string Expand(std::string text, const std::filesystem::path& wd) {
  const std::string other = NativeSeparator() == '/' ? "\\" : "/";
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"{wd}", PathText(wd)},
                                 {"{sep}", std::string(1, NativeSeparator())},
                                 {"{other}", other}})
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

class SettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, SetsTheConnection) {
  const SettingsCase& c = GetParam();
  TempDir wd;
  if (c.ini) test::WriteFile(wd / "Config.ini", Expand(*c.ini, wd.path()));

  db::Connection connection;
  connection.Server = "kept server";
  connection.Username = "kept user";
  connection.Driver = "kept driver";
  LoadConnectionSettings(connection, wd.path());

  const auto expect = [&](const char* want, const std::string& keep) {
    std::string text = want;
    if (text == "{keep}") return keep;
    return Expand(text, wd.path());
  };
  EXPECT_EQ(connection.ProviderName, c.provider);
  EXPECT_EQ(connection.Server, expect(c.server, "kept server"));
  EXPECT_EQ(connection.Database, expect(c.database, ""));
  EXPECT_EQ(connection.Username, expect(c.user, "kept user"));
  EXPECT_EQ(connection.Password, c.password);
  EXPECT_EQ(connection.Driver, expect(c.driver, "kept driver"));
}

INSTANTIATE_TEST_SUITE_P(ConfigIni, SettingsTable, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ConnectDatabase, OpensADatabaseFileInAThaiFolder) {
  TempDir root;
  const std::filesystem::path wd = root.path() / std::filesystem::path(u8"โรงเรียน");
  std::filesystem::create_directory(wd);
  test::MakeSqliteDatabase(wd / "TEV10DB.mdb", "CREATE TABLE t (x INTEGER);");

  db::Connection connection;
  EXPECT_NO_THROW(ConnectDatabase(connection, wd));
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Database, PathText(wd) + NativeSeparator() + "TEV10DB.mdb");
  DisconnectDatabase(connection);
  EXPECT_FALSE(connection.Connected());
}

TEST(ConnectDatabase, ReportsAFailureAndClosesTheEarlierConnection) {
  TempDir wd;
  test::MakeSqliteDatabase(wd / "TEV10DB.mdb", "CREATE TABLE t (x INTEGER);");
  db::Connection connection;
  ASSERT_NO_THROW(ConnectDatabase(connection, wd.path()));
  ASSERT_TRUE(connection.Connected());

  test::WriteFile(wd / "Config.ini", "[MSAccess]\nDatabase File=missing.mdb\n");
  try {
    ConnectDatabase(connection, wd.path());
    FAIL() << "a missing database file opened";
  } catch (const DatabaseUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("missing.mdb"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(connection.Connected());
}

TEST(ConnectDatabase, AnEmptyFileNameFailsToOpen) {
  TempDir wd;
  test::WriteFile(wd / "Config.ini", "[MSAccess]\nDatabase File=\n");
  db::Connection connection;
  EXPECT_THROW(ConnectDatabase(connection, wd.path()), DatabaseUnavailable);
  EXPECT_FALSE(connection.Connected());
}

}  // namespace
}  // namespace marksend
