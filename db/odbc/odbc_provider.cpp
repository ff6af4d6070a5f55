#include "db/odbc/odbc_provider.h"

#include <algorithm>
#include <cstdint>

#include "base/error.h"
#include "base/path_text.h"
#include "db/odbc/odbc_connection_string.h"
#include "db/odbc/odbc_handles.h"
#include "db/odbc/odbc_session.h"

namespace marksend::db {

namespace {

using namespace odbc;

constexpr SQLULEN kLoginTimeoutSeconds = 5;

EnvironmentPtr NewEnvironment() {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw)))
    throw Error("The ODBC driver manager cannot be started (is unixODBC installed?).");
  EnvironmentPtr environment(raw);
  SQLSetEnvAttr(raw, SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
  return environment;
}

// Whether the driver runs a batch of SELECTs and hands back one result set
// for each (SQL Server's drivers and psqlODBC say so).
bool DriverBatchesSelects(SQLHDBC connection) {
  SQLCHAR several[4] = {};
  SQLSMALLINT length = 0;
  SQLUINTEGER batch = 0;
  return SQL_SUCCEEDED(SQLGetInfo(connection, SQL_MULT_RESULT_SETS, several, sizeof several, &length)) &&
         several[0] == 'Y' &&
         SQL_SUCCEEDED(SQLGetInfo(connection, SQL_BATCH_SUPPORT, &batch, sizeof batch, &length)) &&
         (batch & SQL_BS_SELECT_EXPLICIT) != 0;
}

// Connects with the connection string; what names the database in messages.
OdbcLink Link(const std::string& connectionString, const std::string& what, const std::string& password) {
  OdbcLink link{NewEnvironment(), nullptr};
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link.environment.get(), &raw)))
    throw Error("Cannot connect to " + what + ": " + Diagnostics(SQL_HANDLE_ENV, link.environment.get()));
  link.connection.reset(raw);
  const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(kLoginTimeoutSeconds));
  // Both are best effort: a driver that lacks one keeps its own default.
  SQLSetConnectAttrW(raw, SQL_ATTR_LOGIN_TIMEOUT, seconds, SQL_IS_UINTEGER);
  SQLSetConnectAttrW(raw, SQL_ATTR_CONNECTION_TIMEOUT, seconds, SQL_IS_UINTEGER);
  WideString text = Wide(connectionString);
  const SQLRETURN rc = SQLDriverConnectW(raw, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
                                         nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc))
    throw Error("Cannot connect to " + what + ": " + Diagnostics(SQL_HANDLE_DBC, raw, password));
  // Connected: a long export must not be cut off by the time allowed to connect.
  SQLSetConnectAttrW(raw, SQL_ATTR_CONNECTION_TIMEOUT, nullptr, SQL_IS_UINTEGER);
  return link;
}

std::unique_ptr<Session> Connect(const std::string& connectionString, const std::string& what,
                                 const std::string& password, const OdbcOptions& options) {
  OdbcLink link = Link(connectionString, what, password);
  const Batching batching = DriverBatchesSelects(link.connection.get()) ? options.batching : Batching::kNever;
  return NewOdbcSession(std::move(link), what, batching, options, [connectionString, what, password] {
    return Link(connectionString, what, password);
  });
}

}  // namespace

std::vector<std::string> InstalledOdbcDrivers() {
  std::vector<std::string> drivers;
  const EnvironmentPtr environment = NewEnvironment();
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[512];
    SQLWCHAR attributes[2048];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    const SQLRETURN rc = SQLDriversW(environment.get(), direction, name, 512, &nameLength, attributes, 2048,
                                     &attributesLength);
    if (!SQL_SUCCEEDED(rc)) break;
    drivers.push_back(Narrow(name, std::min<size_t>(static_cast<size_t>(nameLength), 511)));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

std::unique_ptr<Session> OpenOdbcSession(const ServerSettings& settings, const OdbcOptions& options) {
  const std::string driver = ChooseOdbcDriver(settings.driver, InstalledOdbcDrivers());
  const std::string what = "the database server \"" + settings.server + "\" (database \"" +
                           settings.database + "\", ODBC driver \"" + driver + "\")";
  return Connect(OdbcConnectionString(settings, driver), what, settings.password, options);
}

std::unique_ptr<Session> OpenAccessSession(const std::filesystem::path& path, const std::string& password) {
  const std::string file = PathText(path);
  std::string text =
      "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + OdbcAttributeValue(file) + ";";
  if (!password.empty()) text += "PWD=" + OdbcAttributeValue(password) + ";";
  return Connect(text, "the Access database \"" + file + "\"", password, OdbcOptions{});
}

}  // namespace marksend::db
