// A session on an ODBC connection (odbc_provider.h): each statement alone,
// prepared by shape (odbc_plan_cache.h) or, on PostgreSQL, as its text; and
// windows of statements fetched ahead in batches, on PostgreSQL as groups
// (odbc_server_plans.h). Another session beside it (OpenSibling) fetches in
// parallel on a connection of its own; a stop interrupts them all.
// Thread rule: as Session's: the driver's statements run one at a time,
// whichever thread asks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/odbc/odbc_handles.h"
#include "db/odbc/odbc_provider.h"
#include "db/odbc/statement_canceller.h"
#include "db/session.h"

namespace marksend::db::odbc {

// An open connection and the environment it lives in.
struct OdbcLink {
  EnvironmentPtr environment;  // outlives the connection
  ConnectionPtr connection;
};

// Opens another connection like the session's first; throws Error when it cannot.
using OdbcConnector = std::function<OdbcLink()>;

// A session on link; what names the database in messages. batching is what
// the driver allows of options.batching.
std::unique_ptr<Session> NewOdbcSession(OdbcLink link, std::string what, Batching batching,
                                        const OdbcOptions& options, OdbcConnector connector);

}  // namespace marksend::db::odbc
