// The one database connection of the program: its settings are set first,
// then Open picks the provider (a database file, or a server over ODBC);
// Close and Connected as their names say.
// Thread rule: one thread at a time (the window at start-up, then the export
// worker during a run), but for Interrupt.
#pragma once

#include <memory>
#include <string>

#include "db/session.h"

namespace marksend::db {

class Connection {
 public:
  // "Access" opens the file named by Database; any other name is SQL Server.
  std::string ProviderName = "SQL Server";
  std::string Server = "(local)";
  std::string Database = "TEV10";
  std::string Username = "sa";
  std::string Password;
  std::string Driver;  // ODBC driver name for SQL Server; empty: the first known one

  // Opens the connection with the settings above; throws Error on failure.
  void Open();
  // Opens the connection over a session made elsewhere (tests wrap one).
  void Open(std::unique_ptr<Session> session);
  void Close();
  bool Connected() const { return session_ != nullptr; }

  // The open session; throws Error when the connection is closed.
  Session& OpenSession();

  // For a run asked to stop: cancels the statement running on the open
  // session and fails those that would follow, until Resume (Session::
  // Interrupt). Interrupt may be called from another thread than the one
  // running the statements, but not while the connection opens or closes.
  void Interrupt();
  void Resume();

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace marksend::db
