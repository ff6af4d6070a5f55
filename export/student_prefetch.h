// Fetches the statements of windows of students ahead of the document
// writer, for a session that batches (Session::StartWindow, Prefetch), on
// threads of their own: each thread keeps a few windows going through their
// rounds at once (student_rounds.h), one new window with each batch, on the
// writer's session and, where it can open one, a sibling session beside it
// (two connections: while the rows of one batch cross the network, the
// server works on the other). The writer writes a window while the next are
// fetched, and no more than a few are fetched ahead of it. It sends the same
// statements in its own order and takes their rows from what was fetched;
// whatever was not fetched runs one by one, and fails there as it always did.
// Thread rule: the constructor, Before, Take and the destructor on the
// writer's thread; the fetching threads are the object's own. A stop the
// host asks for is seen by all.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/session.h"
#include "export/export_host.h"
#include "export/fetched_statements.h"
#include "export/student_rounds.h"

namespace marksend {

class StudentPrefetch {
 public:
  using Student = StudentRounds::Student;

  // Starts fetching the first windows of students (in the order given).
  StudentPrefetch(db::Session& session, std::vector<Student> students, const ExportHost& host);
  // Stops the fetching threads, cancelling the rounds they wait for, and
  // waits for them.
  ~StudentPrefetch();
  StudentPrefetch(const StudentPrefetch&) = delete;
  StudentPrefetch& operator=(const StudentPrefetch&) = delete;

  // Called before the student at index is written, when the document holds
  // documentBytes: waits until its window has been fetched. Throws
  // ExportStopped when the host asks the run to stop meanwhile.
  void Before(size_t index, size_t documentBytes);

  // Moves into out the rows fetched for sql, the current student's next
  // statement; false when they were not fetched.
  bool Take(const std::string& sql, db::ResultSet& out);

 private:
  static constexpr std::chrono::milliseconds kStopCheck{50};
  // Windows each fetching thread keeps open: one for each round.
  static constexpr size_t kDepth = 3;
  static constexpr size_t kFetchers = 2;

  // A fetching thread and the session it fetches on: the writer's, or a
  // sibling of its own.
  struct Fetcher {
    Fetcher(db::Session& writers, std::unique_ptr<db::Session> sibling, StudentPrefetch& prefetch)
        : own(std::move(sibling)),
          session(own ? *own : writers),
          rounds(session, prefetch.students_, prefetch.results_,
                 [&prefetch] { return prefetch.Stopping(); }) {}
    std::unique_ptr<db::Session> own;
    db::Session& session;
    StudentRounds rounds;
    std::thread thread;
  };

  void Fetch(Fetcher& fetcher);
  // Claims the next students to fetch for fetcher, as many as its session's
  // window (batched), or one to run one by one; false when none are left,
  // the writer is too far behind (unless wait, which waits for it), or the
  // run stops.
  bool Claim(Fetcher& fetcher, bool wait, size_t& begin, size_t& end, bool& batched);
  // Hands the writer the students [begin, end), fetched or to run one by
  // one, their results holding held bytes.
  void Publish(size_t begin, size_t end, size_t held);
  // Gives back the claimed students [begin, end), not fetched: claimed again first.
  void GiveBack(size_t begin, size_t end);
  bool Stopping() const;
  // What each fetcher's round may hold now: the budgets share one.
  size_t RoundBudget() const;

  db::Session& session_;
  const ExportHost& host_;
  const std::vector<Student> students_;
  // Each student's fetched results: its fetcher's until its window is
  // published, the writer's after.
  std::vector<FetchedStatements> results_;

  std::mutex mutex_;  // guards the six below
  std::condition_variable changed_;
  size_t unclaimed_ = 0;                // the first student no fetcher has claimed
  std::map<size_t, size_t> givenBack_;  // claimed but not fetched, ends by beginnings: claimed again first
  struct Ready {
    size_t end;
    size_t held;  // what its results hold
  };
  std::map<size_t, Ready> ready_;  // fetched windows by their beginnings
  size_t readyHeld_ = 0;           // what their results hold
  size_t fetching_ = 0;            // windows claimed and not yet published
  size_t fetchersLeft_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<size_t> documentBytes_{0};  // the whole document, as the writer foresees it; for the budgets

  // The writer's:
  size_t windowEnd_ = 0;  // the first student after the window being written
  size_t current_ = 0;
  bool started_ = false;

  std::vector<std::unique_ptr<Fetcher>> fetchers_;  // last: their threads start once all above is made
};

}  // namespace marksend
