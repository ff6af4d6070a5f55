// Fetches the statements of windows of students ahead of the document
// writer, for a session that batches (Session::StartWindow, Prefetch), on a
// thread of its own: each window in a few rounds (student_rounds.h), the
// next window while the writer writes this one, and no further, so that at
// most two windows are held. Across a slow network the round trips then
// pass while the writer works. The writer sends the same statements in its
// own order and takes their rows from what was fetched; whatever was not
// fetched runs one by one, and fails there as it always did.
// Thread rule: the constructor, Before, Take and the destructor on the
// writer's thread; the object's own thread fetches. A stop the host asks for
// is seen by both.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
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

  // Starts fetching the first window of students (in the order given).
  StudentPrefetch(db::Session& session, std::vector<Student> students, const ExportHost& host);
  // Stops the fetching thread, cancelling a round it is waiting for, and
  // waits for it.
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

  void Fetch();
  bool Stopping() const;

  db::Session& session_;
  const ExportHost& host_;
  const std::vector<Student> students_;
  // Each student's fetched results: the fetching thread's until its window
  // is published, the writer's after.
  std::vector<FetchedStatements> results_;
  StudentRounds rounds_;  // the fetching thread's

  std::mutex mutex_;  // guards the four below
  std::condition_variable changed_;
  std::deque<std::pair<size_t, size_t>> published_;  // fetched windows the writer has not entered
  size_t windowsPublished_ = 0;
  size_t windowsEntered_ = 0;
  bool done_ = false;  // the fetching thread has ended
  std::atomic<bool> quit_{false};
  std::atomic<size_t> documentBytes_{0};  // the writer's, for the budgets

  // The writer's:
  size_t windowEnd_ = 0;  // the first student after the window being written
  size_t current_ = 0;
  bool started_ = false;

  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace marksend
