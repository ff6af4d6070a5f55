// Fetches the statements of a window of students ahead of the document
// writer, for a session that batches (Session::StartWindow, Prefetch): in
// three rounds for the whole window (the students' averages and terms; every
// term's average and scores; every score's re-grade), each a few round trips
// instead of one for each statement. The writer then sends the same
// statements in its own order and gets their rows from what was fetched.
// Best effort: whatever cannot be fetched ahead runs one by one, and fails
// there as it always did. Thread rule: the export worker's thread.
#pragma once

#include <string>
#include <vector>

#include "platform/db/session.h"

namespace marksend {

class StudentPrefetch {
 public:
  // The two numbers of a student that its statements are built from, as
  // the student query gave them (checked when they are used).
  struct Student {
    std::string curriculumId;
    std::string personId;
  };

  StudentPrefetch(db::Session& session, std::vector<Student> students)
      : session_(session), students_(std::move(students)) {}

  // Called before the student at index (in the order given) is written.
  void Before(size_t index);

 private:
  void FetchWindow(size_t begin, size_t end);

  db::Session& session_;
  std::vector<Student> students_;
  size_t windowEnd_ = 0;                 // the first student after the current window
  std::vector<std::string> statements_;  // reused by every round
};

}  // namespace marksend
