#include "bench/floor_replay.h"

#include <sqlite3.h>

#include <chrono>

#include "base/error.h"
#include "base/path_text.h"
#include "bench/process_memory.h"
#include "db/sqlite/plus_rewrite.h"
#include "db/sqlite/sqlite_handles.h"
#include "db/sqlite/sqlite_provider.h"

namespace marksend::bench {

double ReplayStatements(const std::filesystem::path& database, const std::vector<std::string>& statements) {
  const std::string path = PathText(std::filesystem::absolute(database));
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  db::DatabasePtr db(raw);
  if (rc != SQLITE_OK) throw Error("Cannot open " + path + " for the floor run.");
  sqlite3_busy_timeout(db.get(), 5000);
  if (db::RegisterPlusFunction(db.get()) != SQLITE_OK)
    throw Error("Cannot register ms_plus: " + std::string(sqlite3_errmsg(db.get())));

  const auto start = std::chrono::steady_clock::now();
  std::string rewritten;
  for (const std::string& sql : statements) {
    const bool hasPlus = sql.find('+') != std::string::npos;
    if (hasPlus) rewritten = db::RewritePlus(sql);
    const std::string& text = hasPlus ? rewritten : sql;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.get(), text.data(), static_cast<int>(text.size()), &s, nullptr) != SQLITE_OK)
      throw Error("The floor run could not prepare a statement: " + std::string(sqlite3_errmsg(db.get())));
    db::StatementPtr statement(s);
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE)
      throw Error("The floor run could not run a statement: " + std::string(sqlite3_errmsg(db.get())));
  }
  return SecondsSince(start);
}

}  // namespace marksend::bench
