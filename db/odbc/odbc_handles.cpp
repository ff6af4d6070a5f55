#include "db/odbc/odbc_handles.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"
#include "base/utf16.h"

namespace marksend::db::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC calls take UTF-16");

StatementPtr NewStatement(SQLHDBC connection) {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &raw))) return nullptr;
  return StatementPtr(raw);
}

WideString Wide(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  return WideString(units.begin(), units.end());
}

std::string Narrow(const SQLWCHAR* text, size_t units) {
  const std::u16string copy(text, text + units);
  return Utf16ToUtf8(copy);
}

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const std::string& password) {
  std::string out;
  for (SQLSMALLINT record = 1; record <= 20; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    WideString message(1024, 0);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(length) + 1, 0);
      rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    std::string text =
        Narrow(message.data(), std::min<size_t>(static_cast<size_t>(length), message.size() - 1));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    const std::string entry = "[" + Narrow(state, 5) + "] " + text;
    if (out.find(entry) != std::string::npos) continue;
    if (!out.empty()) out += "; ";
    out += entry;
  }
  // Short passwords are left alone: blotting them would garble ordinary words.
  if (password.size() >= 4)
    for (size_t at = out.find(password); at != std::string::npos; at = out.find(password, at))
      out.replace(at, password.size(), "***");
  return out.empty() ? "the driver gave no reason" : out;
}

void StatementContext::Fail(const std::string& reason) const {
  throw Error("Could not run the statement \"" + std::string(text::FirstLine(sql)) + "\" on " + what + ": " +
              reason);
}

}  // namespace marksend::db::odbc
