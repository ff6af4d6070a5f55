// What a driver receives of the settings put into a connection string: the
// real FreeTDS driver talking to a loopback stand-in for SQL Server that
// decodes its login packet, and the real PostgreSQL driver signing in to a
// throwaway server. A value the driver cannot be given whole is refused.
#ifndef _WIN32  // FreeTDS and PostgreSQL of this machine
#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "base/error.h"
#include "db/connection.h"
#include "support/postgres_cluster.h"
#include "support/postgres_suite.h"
#include "support/tds_login_listener.h"

namespace marksend::db {
namespace {

std::string OpenError(Connection& connection) {
  try {
    connection.Open();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Values that end, open or escape something in a connection string.
const std::vector<std::string> kAwkward{"plain", "p;w",    "p}w",  "{pw", "pw}", " pw ",
                                        "p=w",   "p{w}x;", "a;b}", "}}",  "{}",  "ผู้ใช้;รหัส"};

TEST(OdbcConnectionValues, FreeTdsReceivesEachValueWhole) {
  for (const std::string& value : kAwkward) {
    SCOPED_TRACE(value);
    test::TdsLoginListener listener;
    Connection connection;
    connection.ProviderName = "SQL Server";
    connection.Server = "127.0.0.1," + std::to_string(listener.port());
    connection.Driver = "FreeTDS";
    connection.Username = "u" + value;
    connection.Password = value;
    connection.Database = value + "d";
    EXPECT_NE(OpenError(connection), "");  // the stand-in ends every connection after the login
    const auto logins = listener.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].user, "u" + value);
    EXPECT_EQ(logins[0].password, value);
    EXPECT_EQ(logins[0].database, value + "d");
  }
}

// FreeTDS ends a braced value at "};" and has no escape for it: such a
// setting is refused before anything is sent, naming the setting only.
TEST(OdbcConnectionValues, FreeTdsIsNotGivenWhatItWouldCut) {
  struct Case {
    const char* setting;
    std::string user, password, database;
  };
  const std::vector<Case> cases{
      {"Password", "sa", "p};Database=master;x={", "TEV10"},
      {"User ID", "s};a", "pw", "TEV10"},
      {"Database Name", "sa", "pw", "TEV10};"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    test::TdsLoginListener listener;
    Connection connection;
    connection.ProviderName = "SQL Server";
    connection.Server = "127.0.0.1," + std::to_string(listener.port());
    connection.Driver = "FreeTDS";
    connection.Username = c.user;
    connection.Password = c.password;
    connection.Database = c.database;
    const std::string message = OpenError(connection);
    EXPECT_NE(message.find(std::string("cannot be given a ") + c.setting + " setting"), std::string::npos)
        << message;
    EXPECT_EQ(message.find("p};Database"), std::string::npos) << "the password is shown: " << message;
    EXPECT_TRUE(listener.Logins().empty()) << "a cut value was sent";
  }
}

const std::string kAdmin = "marksend";
const std::string kAdminPassword = "admin pw";

class OdbcPostgreSqlValues : public test::PostgresSuite<OdbcPostgreSqlValues> {
 public:
  static inline const std::string kClusterUser = kAdmin;
  static inline const std::string kClusterPassword = kAdminPassword;

 protected:
  static std::string Literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  static std::string Name(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  Connection Settings(const std::string& user, const std::string& password) {
    Connection connection;
    connection.ProviderName = "SQL Server";
    connection.Server = "127.0.0.1," + std::to_string(cluster_->port());
    connection.Driver = "PostgreSQL Unicode";
    connection.Database = "postgres";
    connection.Username = user;
    connection.Password = password;
    return connection;
  }
};

// Passwords go in braces (psqlODBC takes them off); names go as they are.
TEST_F(OdbcPostgreSqlValues, SignsInWithAwkwardNamesAndPasswords) {
  const std::vector<std::pair<std::string, std::string>> accounts{
      {"a}b=c", "p};w"}, {"x{y}", "{pw"}, {" sp ", " pw "}, {"plain", "a}"}, {"ครู", "p;w}d{"}};
  for (const auto& [user, password] : accounts)
    cluster_->Sql("postgres", "CREATE ROLE " + Name(user) + " LOGIN PASSWORD " + Literal(password) + ";");
  for (const auto& [user, password] : accounts) {
    SCOPED_TRACE(user);
    Connection connection = Settings(user, password);
    ASSERT_EQ(OpenError(connection), "");
    const ResultSet rows = connection.OpenSession().Execute("SELECT current_user AS who");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(std::get<std::string>(rows.cells[0]), user);
    connection.Close();
  }
}

TEST_F(OdbcPostgreSqlValues, NamesItCannotCarryAreRefused) {
  for (const std::string user : {"a;b", "{ab}"}) {
    Connection connection = Settings(user, "pw");
    const std::string message = OpenError(connection);
    EXPECT_NE(message.find("cannot be given a User ID setting"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace marksend::db

#endif
