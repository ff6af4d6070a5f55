// Config.ini and the one database connection: the settings it gives the
// connection, opening it at start-up and closing it at the end. Used by both
// the window and the headless tool. Thread rule: the caller's thread only.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/path_text.h"
#include "db/connection.h"

namespace marksend {

// Reads workingDir/Config.ini and sets provider, server, database, user name,
// password and driver on the connection. Errors propagate.
void LoadConnectionSettings(db::Connection& connection, const std::filesystem::path& workingDir);

// The connection could not be opened; what() is the reason the database
// layer gave. The window shows LabelDBerror for it and drops the text.
class DatabaseUnavailable : public Error {
 public:
  using Error::Error;
};

// Closes the connection if open, loads the settings (their errors propagate
// as they are), then opens it; any failure to open is thrown as
// DatabaseUnavailable.
void ConnectDatabase(db::Connection& connection, const std::filesystem::path& workingDir);

// Closes the connection if it is open.
void DisconnectDatabase(db::Connection& connection);

}  // namespace marksend
