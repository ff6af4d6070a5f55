#include "db/odbc/odbc_session.h"

#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/error.h"
#include "db/odbc/batch_choice.h"
#include "db/odbc/batch_layout.h"
#include "db/odbc/odbc_plan_cache.h"
#include "db/odbc/odbc_result_reader.h"
#include "db/odbc/odbc_server_plans.h"
#include "db/odbc/statement_batch.h"
#include "db/odbc/window_sizer.h"
#include "db/statement_shape.h"

namespace marksend::db::odbc {

namespace {

constexpr BatchLimits kLimits;

// The driver's statements run one at a time, whichever thread asks: the
// export's writer (Execute) or its fetching thread (Prefetch).
class OdbcSession : public Session {
 public:
  OdbcSession(OdbcLink link, std::string name, Batching batching, const OdbcOptions& options,
              OdbcConnector connector, std::shared_ptr<CancellerGroup> group)
      : environment_(std::move(link.environment)),
        connection_(std::move(link.connection)),
        name_(std::move(name)),
        batching_(batching),
        options_(options),
        connector_(std::move(connector)),
        group_(std::move(group)),
        postgreSql_(ServerPlans::ServerIsPostgreSql(connection_.get())),
        plans_(connection_.get(), canceller_),
        sizer_(options.largestWindow, options.firstWindow) {
    if (batching_ != Batching::kNever && postgreSql_)
      serverPlans_ = std::make_unique<ServerPlans>(connection_.get(), canceller_);
    group_->Join(canceller_);
  }
  ~OdbcSession() override { group_->Leave(canceller_); }
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;

  ResultSet Execute(const std::string& sql) override {
    const std::lock_guard lock(statements_);
    const StatementContext context{sql, name_};
    // The export sends the same few statements over and over with other
    // numbers in them: each shape is prepared once, its numbers bound. But
    // PostgreSQL, after a few runs of a prepared statement, may plan it once
    // for any numbers, and a statement without ORDER BY then gives its rows
    // in another order than its text does: there each goes as its text,
    // planned for its own numbers.
    ResultSet result;
    if (!postgreSql_ && shaper_.Shape(sql, shape_) &&
        plans_.Run(shape_.text, shape_.values, context, [&](ResultSetReader& reader) {
          ReadFirstSet(reader, result);
        }) == PlanCache::Outcome::kDone)
      return result;
    return Direct(sql, context);
  }

  bool BatchesStatements() const override { return batching_ != Batching::kNever; }

  size_t StartWindow(size_t previousUnits, size_t budget) override {
    if (batching_ == Batching::kNever) return 0;
    if (windowUnits_ > 0) sizer_.Fetched(previousUnits, fetchSeconds_, fetchBytes_, windowCut_, budget);
    fetchSeconds_ = 0;
    fetchBytes_ = 0;
    windowCut_ = false;
    // On PostgreSQL's groups a window is the faster way on any network;
    // elsewhere a batch may be planned statement by statement, and the
    // choice tries both ways.
    const bool batch = batching_ == Batching::kAlways || serverPlans_ ||
                       choice_.StartUnit(BatchChoice::Clock::now(), previousUnits > 0 ? previousUnits : 1);
    windowUnits_ = batch ? sizer_.Size() : 0;
    return windowUnits_;
  }

  bool Prefetch(const StatementTexts& statements, size_t budget, const Take& take) override {
    if (windowUnits_ == 0) return false;
    const auto start = BatchChoice::Clock::now();
    std::uint64_t spent = 0;
    bool cut = false;
    for (size_t begin = 0; begin < statements.count && !cut && !canceller_.Interrupted();) {
      if (spent >= budget) {
        cut = true;
        break;
      }
      const size_t end = RunBatch(statements, begin, budget - spent, take, spent, cut);
      begin = end > begin ? end : begin + 1;  // one that cannot go in a batch runs when it comes
    }
    fetchSeconds_ += std::chrono::duration<double>(BatchChoice::Clock::now() - start).count();
    // The window holds the statements' texts too.
    fetchBytes_ += spent + statements.heldBytes;
    windowCut_ = windowCut_ || cut;
    return cut;
  }

  std::unique_ptr<Session> OpenSibling() override {
    if (batching_ == Batching::kNever || !connector_) return nullptr;
    try {
      return std::make_unique<OdbcSession>(connector_(), name_, batching_, options_, connector_, group_);
    } catch (const Error&) {
      return nullptr;  // a server that takes no more connections: one fetches alone
    }
  }

  void Interrupt() override { group_->Interrupt(); }
  void Resume() override { group_->Resume(); }

 private:
  // Runs a batch of the statements from begin on, within the limits, one
  // round trip, and hands each result it fetched to take; adds what their
  // rows cost to spent and sets cut when remaining was spent first. Returns
  // where the batch ends; begin when statements[begin] cannot go in a
  // batch. When a statement of the batch fails on the server, the
  // statements not yet handed run alone, where it fails (or not) on its own.
  size_t RunBatch(const StatementTexts& statements, size_t begin, std::uint64_t remaining, const Take& take,
                  std::uint64_t& spent, bool& cut) {
    const std::lock_guard lock(statements_);
    const Take handOn = [&](size_t statement, ResultSet&& result) {
      take(begin + statement, std::move(result));
    };
    size_t end = begin;
    try {
      if (serverPlans_) {
        end = serverPlans_->BatchText(statements, begin, kLimits, remaining, batch_.text, layout_);
        if (end > begin) RunGroups(handOn, spent, cut);
      } else {
        // Prepared with its parameters: a batch of whole powers of statements
        // makes a few shapes of batch, each prepared once.
        end = BatchOfStatements(statements, begin, kLimits, true, batch_);
        if (end > begin) RunPreparedBatch(end - begin, remaining, handOn, spent, cut);
      }
    } catch (const Error&) {
    }
    return end;
  }

  // Runs the batch text of ServerPlans; the server caps every group's rows.
  void RunGroups(const Take& take, std::uint64_t& spent, bool& cut) {
    bool ran = false;
    try {
      const StatementContext context{batch_.text, name_};
      SQLHSTMT s = DirectStatement(context);
      WideString wide = Wide(batch_.text);
      const StatementCanceller::Running running(canceller_, s);
      ran = SQL_SUCCEEDED(SQLExecDirectW(s, wide.data(), static_cast<SQLINTEGER>(wide.size())));
      if (ran) {
        SetColumns columns;
        ResultSetReader reader(s, columns, context);
        ReadSets(reader, UINT64_MAX, take, spent, cut);
      } else {
        SQLFreeStmt(s, SQL_CLOSE);
      }
    } catch (const Error&) {
      // Interrupted, or the rows could not be read: what was handed stands.
    }
    serverPlans_->BatchRan(ran);  // whatever happened: the groups it prepared are settled
  }

  // Runs a batch of count statements prepared with their parameters; the
  // rows are read until remaining is spent.
  void RunPreparedBatch(size_t count, std::uint64_t remaining, const Take& take, std::uint64_t& spent,
                        bool& cut) {
    layout_.sets.clear();
    for (size_t k = 0; k < count; ++k) layout_.sets.push_back({false, true, 0, 0, {k}});
    const StatementContext context{batch_.text, name_};
    plans_.Run(batch_.text, batch_.values, context,
               [&](ResultSetReader& reader) { ReadSets(reader, remaining, take, spent, cut); });
  }

  // Hands out the statements' results from the sets of layout_ as they are
  // read, until the rows of sets answering one statement hold remaining bytes.
  void ReadSets(ResultSetReader& reader, std::uint64_t remaining, const Take& take, std::uint64_t& spent,
                bool& cut) {
    for (size_t k = 0; k < layout_.sets.size() && reader.NextSet(); ++k) {
      const BatchLayout::Set& set = layout_.sets[k];
      SetSpreader spreader(set, reader.Columns(), take);
      if (set.grouped && serverPlans_) serverPlans_->SawColumns(k, reader);
      for (cells_.clear(); reader.NextRow(cells_); cells_.clear()) {
        if (!spreader.Row(cells_)) break;
        if (!set.grouped && spent + spreader.Cost() > remaining) {
          spent += spreader.Cost();
          cut = true;
          return;
        }
      }
      const bool setCut = spreader.Finish();
      if (set.grouped && serverPlans_)
        serverPlans_->SawCost(k, spreader.Cost(), spreader.Rows(),
                              setCut ? spreader.Reached() : set.statements.size(), setCut);
      cut = setCut || cut;
      spent += spreader.Cost();
    }
  }

  static void ReadFirstSet(ResultSetReader& reader, ResultSet& result) {
    if (!reader.NextSet()) return;
    result.columns = reader.Columns();
    while (reader.NextRow(result.cells)) {
    }
  }

  SQLHSTMT DirectStatement(const StatementContext& context) {
    if (!direct_ && !(direct_ = NewStatement(connection_.get())))
      context.Fail(Diagnostics(SQL_HANDLE_DBC, connection_.get()));
    return direct_.get();
  }

  ResultSet Direct(const std::string& sql, const StatementContext& context) {
    SQLHSTMT s = DirectStatement(context);
    WideString text = Wide(sql);
    const StatementCanceller::Running running(canceller_, s);
    const SQLRETURN rc = SQLExecDirectW(s, text.data(), static_cast<SQLINTEGER>(text.size()));
    if (rc == SQL_NO_DATA) {  // a statement that touched no rows
      SQLFreeStmt(s, SQL_CLOSE);
      return ResultSet{};
    }
    if (!SQL_SUCCEEDED(rc)) context.Fail(s);
    SetColumns columns;
    ResultSetReader reader(s, columns, context);
    ResultSet result;
    ReadFirstSet(reader, result);
    return result;
  }

  // Declared first so that every statement is freed before the connection.
  EnvironmentPtr environment_;  // outlives the connection
  ConnectionPtr connection_;
  std::string name_;
  Batching batching_;
  OdbcOptions options_;
  OdbcConnector connector_;                // for a sibling
  std::shared_ptr<CancellerGroup> group_;  // this session's canceller and its siblings'

  const bool postgreSql_;  // its statements go as their text alone, as groups in batches
  StatementCanceller canceller_;
  std::mutex statements_;  // held while a statement runs; guards everything below but the window's
  PlanCache plans_;
  StatementPtr direct_;                       // runs the statements that are not prepared
  StatementShaper shaper_;                    // for every Execute
  StatementShape shape_;                      // likewise
  StatementBatch batch_;                      // reused by every batch
  BatchLayout layout_;                        // likewise
  std::vector<Value> cells_;                  // likewise
  std::unique_ptr<ServerPlans> serverPlans_;  // PostgreSQL's groups, for batches
  // The window, touched only by the thread that fetches (StartWindow, Prefetch):
  BatchChoice choice_;
  WindowSizer sizer_;
  size_t windowUnits_ = 0;        // units the current window fetches ahead; 0: one by one
  double fetchSeconds_ = 0;       // spent in Prefetch for the current window
  std::uint64_t fetchBytes_ = 0;  // what its rows cost
  bool windowCut_ = false;        // a round of it was cut off at its budget
};

}  // namespace

std::unique_ptr<Session> NewOdbcSession(OdbcLink link, std::string what, Batching batching,
                                        const OdbcOptions& options, OdbcConnector connector) {
  return std::make_unique<OdbcSession>(std::move(link), std::move(what), batching, options,
                                       std::move(connector), std::make_shared<CancellerGroup>());
}

}  // namespace marksend::db::odbc
