// What every part of the ODBC provider shares: owners of the C handles, the
// UTF-16 text the wide calls take, and the driver's diagnostics as a message.
// Thread rule: a handle is used by one thread at a time.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <string_view>

namespace marksend::db::odbc {

template <SQLSMALLINT Type>
struct HandleFree {
  void operator()(SQLHANDLE handle) const { SQLFreeHandle(Type, handle); }
};
struct ConnectionFree {
  void operator()(SQLHDBC handle) const {
    SQLDisconnect(handle);  // refused harmlessly when never connected
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
  }
};
using EnvironmentPtr = std::unique_ptr<void, HandleFree<SQL_HANDLE_ENV>>;
using ConnectionPtr = std::unique_ptr<void, ConnectionFree>;
using StatementPtr = std::unique_ptr<void, HandleFree<SQL_HANDLE_STMT>>;

// A new statement handle on connection; empty when the driver will not make
// one (the connection's diagnostics then say why).
StatementPtr NewStatement(SQLHDBC connection);

using WideString = std::basic_string<SQLWCHAR>;

WideString Wide(std::string_view text);
std::string Narrow(const SQLWCHAR* text, size_t units);

// Every diagnostic record of handle as "[SQLSTATE] message", joined by "; "
// (a record repeated word for word once). A password a driver might echo is
// blotted out.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const std::string& password = "");

// The statement being run and the database it runs on, for messages.
struct StatementContext {
  std::string_view sql;
  const std::string& what;
  // Throws Error naming the statement's first line, the database and reason.
  [[noreturn]] void Fail(const std::string& reason) const;
  // Fail with the diagnostics of statement.
  [[noreturn]] void Fail(SQLHSTMT statement) const { Fail(Diagnostics(SQL_HANDLE_STMT, statement)); }
};

}  // namespace marksend::db::odbc
