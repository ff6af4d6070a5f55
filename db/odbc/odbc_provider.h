// The ODBC provider: SQL Server (or any server with an ODBC driver) through a
// DSN-less connection, and on Windows Access files through the Access driver.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/server_settings.h"
#include "db/session.h"

namespace marksend::db {

// The ODBC drivers installed on this machine, by name.
std::vector<std::string> InstalledOdbcDrivers();

// Whether windows of students are fetched ahead in batches (Session::
// StartWindow, Prefetch), where the driver runs SELECT batches with a result
// set each.
enum class Batching {
  kFastest,  // batches on PostgreSQL's groups; elsewhere whichever proves faster (batch_choice.h)
  kAlways,
  kNever,  // every statement a round trip of its own
};

// How a session talks to the server beyond the settings.
struct OdbcOptions {
  Batching batching = Batching::kFastest;
  size_t largestWindow = 1024;  // most students of one window (window_sizer.h)
  size_t firstWindow = 1;       // students of the first window
};

// Connects with a login timeout; throws Error with the driver's diagnostic.
// Statements of the same shape are prepared once (statement_shape.h), but
// on PostgreSQL, where each goes as its text (odbc_session.h).
std::unique_ptr<Session> OpenOdbcSession(const ServerSettings& settings, const OdbcOptions& options = {});

// Opens an Access file (.mdb/.accdb) through the Access ODBC driver, which
// Windows has (windows/database_file.cpp).
std::unique_ptr<Session> OpenAccessSession(const std::filesystem::path& path, const std::string& password);

}  // namespace marksend::db
