// Stops what a session is running when a run is asked to stop: Interrupt,
// from the thread that asks, cancels the statement running now with
// SQLCancel (the drivers honour it from another thread) and makes every
// statement that would start after it fail at once, until Resume.
//
// A cancel that reaches the server before the statement does, or after it,
// does nothing; so while a statement keeps running after an Interrupt, a
// thread of the canceller's own cancels it again every tenth of a second.
// Thread rule: Interrupt, Resume and Interrupted from any thread; a Running
// guard on the thread that runs the statement.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "db/odbc/odbc_handles.h"

namespace marksend::db::odbc {

class StatementCanceller {
 public:
  StatementCanceller() = default;
  ~StatementCanceller();
  StatementCanceller(const StatementCanceller&) = delete;
  StatementCanceller& operator=(const StatementCanceller&) = delete;

  void Interrupt();
  void Resume();
  bool Interrupted() const;

  // Marks statement as running on it for the guard's life (its execution and
  // the reading of its rows). Throws Error when the session is interrupted.
  class Running {
   public:
    Running(StatementCanceller& canceller, SQLHSTMT statement);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    StatementCanceller& canceller_;
  };

 private:
  static constexpr std::chrono::milliseconds kRetryEvery{100};

  void CancelAgainWhileRunning();

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  bool interrupted_ = false;
  bool closing_ = false;
  SQLHSTMT running_ = SQL_NULL_HANDLE;
  std::thread again_;  // while interrupted
};

// The cancellers of a session and of the sessions opened beside it, to
// fetch in parallel: a stop interrupts them all, and one that joins while
// they are interrupted is interrupted at once. Thread rule: any thread.
class CancellerGroup {
 public:
  void Join(StatementCanceller& canceller);
  void Leave(StatementCanceller& canceller);
  void Interrupt();
  void Resume();

 private:
  std::mutex mutex_;  // guards both below
  std::vector<StatementCanceller*> members_;
  bool interrupted_ = false;
};

}  // namespace marksend::db::odbc
