#include "db/odbc/odbc_provider.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#include "base/error.h"
#include "base/path_text.h"
#include "db/odbc/batch_choice.h"
#include "db/odbc/batch_layout.h"
#include "db/odbc/odbc_connection_string.h"
#include "db/odbc/odbc_handles.h"
#include "db/odbc/odbc_plan_cache.h"
#include "db/odbc/odbc_result_reader.h"
#include "db/odbc/odbc_server_plans.h"
#include "db/odbc/prefetched_results.h"
#include "db/odbc/statement_batch.h"
#include "db/odbc/window_sizer.h"
#include "db/statement_shape.h"

namespace marksend::db {

namespace {

using namespace odbc;

constexpr SQLULEN kLoginTimeoutSeconds = 5;
constexpr BatchLimits kLimits;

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

class OdbcSession : public Session {
 public:
  OdbcSession(EnvironmentPtr environment, ConnectionPtr connection, std::string name, Batching batching,
              const OdbcOptions& options)
      : environment_(std::move(environment)),
        connection_(std::move(connection)),
        name_(std::move(name)),
        batching_(batching),
        window_(options.largestWindow, options.firstWindow),
        plans_(connection_.get()) {
    if (batching_ != Batching::kNever && ServerPlans::ServerIsPostgreSql(connection_.get()))
      serverPlans_ = std::make_unique<ServerPlans>(connection_.get());
  }

  ResultSet Execute(const std::string& sql) override {
    ResultSet result;
    if (!prefetched_.Empty() && prefetched_.Take(sql, result)) return result;
    if (!later_.Empty() && later_.Take(sql, result)) return result;
    const StatementContext context{sql, name_};
    // The export sends the same few statements over and over with other
    // numbers in them: each shape is prepared once, its numbers bound.
    if (ShapeOfStatement(sql, shape_) &&
        plans_.Run(shape_.text, shape_.values, 1, context, sets_) == PlanCache::Outcome::kDone)
      return sets_.empty() ? ResultSet{} : std::move(sets_.front());
    return Direct(sql, context);
  }

  bool BatchesStatements() const override { return batching_ != Batching::kNever; }

  size_t StartWindow() override {
    prefetched_.Clear();
    returned_.clear();
    if (batching_ == Batching::kNever) return 0;
    if (windowUnits_ > 0) window_.Fetched(windowUnits_, fetchSeconds_, fetchBytes_);
    fetchSeconds_ = 0;
    fetchBytes_ = 0;
    // On PostgreSQL's named plans a window is the faster way on any network;
    // elsewhere a batch may be planned statement by statement, and the
    // choice tries both ways.
    const bool batch = batching_ == Batching::kAlways || serverPlans_ ||
                       choice_.StartUnit(BatchChoice::Clock::now(), windowUnits_ > 0 ? windowUnits_ : 1);
    windowUnits_ = batch ? window_.Size() : 0;
    return windowUnits_;
  }

  std::vector<const ResultSet*> Prefetch(const std::vector<std::string>& statements, size_t returnedFrom,
                                         size_t laterFrom) override {
    returned_.clear();
    std::vector<const ResultSet*> fetched(statements.size(), nullptr);
    if (windowUnits_ == 0) return fetched;
    const auto start = BatchChoice::Clock::now();
    std::vector<ResultSet> sets;
    for (size_t begin = 0; begin < statements.size();) {
      const size_t end = RunBatch(statements, begin, sets);
      if (end == begin) {
        ++begin;  // this one runs when it comes
        continue;
      }
      for (size_t k = 0; k < sets.size(); ++k) {
        const size_t statement = begin + k;
        // What a window costs is what its results take as they arrive, before
        // they are packed: that is what the driver and the rounds hold.
        fetchBytes_ += sets[k].Bytes();
        (statement < laterFrom ? prefetched_ : later_).Put(statements[statement], sets[k], fetchBytes_);
        if (statement >= returnedFrom)
          fetched[statement] = &returned_.emplace_back(std::move(sets[k]));
        else
          sets[k] = ResultSet{};  // not kept twice
      }
      begin = end;
    }
    fetchSeconds_ += std::chrono::duration<double>(BatchChoice::Clock::now() - start).count();
    return fetched;
  }

 private:
  // Runs a batch of the statements from begin on, within the limits, one
  // round trip; returns where it ends, and its results in sets. Returns
  // begin when statements[begin] cannot go in a batch, and sets empty with
  // the batch's end when the batch did not run (a statement of it fails on
  // the server, which the statement then reports when it runs alone).
  size_t RunBatch(const std::vector<std::string>& statements, size_t begin, std::vector<ResultSet>& sets) {
    sets.clear();
    size_t end = begin;
    try {
      if (serverPlans_ &&
          (end = serverPlans_->BatchText(statements, begin, kLimits, batch_.text, layout_)) > begin) {
        RunServerPlansBatch(end - begin, sets);
      } else {
        // Prepared with its parameters: a batch of whole powers of statements
        // makes a few shapes of batch, each prepared once.
        end = BatchOfStatements(statements, begin, kLimits, true, batch_);
        if (end == begin) return begin;
        const StatementContext context{batch_.text, name_};
        if (plans_.Run(batch_.text, batch_.values, end - begin, context, sets) != PlanCache::Outcome::kDone)
          sets.clear();
      }
    } catch (const Error&) {
      sets.clear();  // run one by one, each statement then fails (or not) on its own
    }
    if (sets.size() != end - begin) sets.clear();
    return end;
  }

  // Runs the batch text of ServerPlans for count statements and hands each
  // its result; sets empty when the batch did not run.
  void RunServerPlansBatch(size_t count, std::vector<ResultSet>& sets) {
    bool ran = false;
    try {
      std::vector<ResultSet> answered;
      ran = RunBatchText(batch_.text, layout_.sets.size(), answered);
      if (ran) sets = SpreadResults(answered, layout_, count);
    } catch (const Error&) {
      ran = false;
    }
    serverPlans_->BatchRan(ran);  // whatever happened: the groups it prepared are settled
  }

  // Runs a batch as text and reads its result sets; false when it did not run.
  bool RunBatchText(const std::string& text, size_t wanted, std::vector<ResultSet>& sets) {
    const StatementContext context{text, name_};
    SQLHSTMT s = DirectStatement(context);
    WideString wide = Wide(text);
    if (!SQL_SUCCEEDED(SQLExecDirectW(s, wide.data(), static_cast<SQLINTEGER>(wide.size())))) {
      SQLFreeStmt(s, SQL_CLOSE);
      return false;
    }
    SetColumns columns;
    sets = ReadResultSets(s, wanted, columns, context);
    return true;
  }

  SQLHSTMT DirectStatement(const StatementContext& context) {
    if (!direct_ && !(direct_ = NewStatement(connection_.get())))
      context.Fail(Diagnostics(SQL_HANDLE_DBC, connection_.get()));
    return direct_.get();
  }

  ResultSet Direct(const std::string& sql, const StatementContext& context) {
    SQLHSTMT s = DirectStatement(context);
    WideString text = Wide(sql);
    const SQLRETURN rc = SQLExecDirectW(s, text.data(), static_cast<SQLINTEGER>(text.size()));
    if (rc == SQL_NO_DATA) {  // a statement that touched no rows
      SQLFreeStmt(s, SQL_CLOSE);
      return ResultSet{};
    }
    if (!SQL_SUCCEEDED(rc)) context.Fail(s);
    SetColumns columns;
    std::vector<ResultSet> sets = ReadResultSets(s, 1, columns, context);
    return sets.empty() ? ResultSet{} : std::move(sets.front());
  }

  // Declared first so that every statement is freed before the connection.
  EnvironmentPtr environment_;  // outlives the connection
  ConnectionPtr connection_;
  std::string name_;
  Batching batching_;
  BatchChoice choice_;
  WindowSizer window_;
  size_t windowUnits_ = 0;   // units the current window fetches ahead; 0: one by one
  double fetchSeconds_ = 0;  // spent in Prefetch for the current window
  size_t fetchBytes_ = 0;    // held by its results
  PlanCache plans_;
  StatementPtr direct_;                       // runs the statements that are not prepared
  PrefetchedResults prefetched_;              // for the current window
  PrefetchedResults later_;                   // for later windows, kept until taken
  std::deque<ResultSet> returned_;            // what the last Prefetch returned
  StatementShape shape_;                      // reused by every Execute
  std::vector<ResultSet> sets_;               // likewise
  StatementBatch batch_;                      // reused by every Prefetch
  BatchLayout layout_;                        // likewise
  std::unique_ptr<ServerPlans> serverPlans_;  // PostgreSQL's named plans, for batches
};

// Connects with the connection string; what names the database in messages.
std::unique_ptr<Session> Connect(const std::string& connectionString, const std::string& what,
                                 const std::string& password, const OdbcOptions& options) {
  EnvironmentPtr environment = NewEnvironment();
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment.get(), &raw)))
    throw Error("Cannot connect to " + what + ": " + Diagnostics(SQL_HANDLE_ENV, environment.get()));
  ConnectionPtr connection(raw);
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
  const Batching batching = DriverBatchesSelects(raw) ? options.batching : Batching::kNever;
  return std::make_unique<OdbcSession>(std::move(environment), std::move(connection), what, batching,
                                       options);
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
