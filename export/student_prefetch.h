// Fetches the statements of a window of students ahead of the document
// writer, for a session that batches (Session::StartWindow, Prefetch): in
// three rounds (the students' averages and terms; every term's average and
// scores; every score's re-grade), each a few round trips for the whole
// window instead of one for each statement. The first round of the windows
// to come goes with the last round of this one, so that a window costs two
// rounds where it can. The writer then sends the same statements in its own
// order and gets their rows from what was fetched. Best effort: whatever
// cannot be fetched ahead runs one by one, and fails there as it always did.
// Thread rule: the export worker's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db/session.h"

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
      : session_(session), students_(std::move(students)), terms_(students_.size()) {}

  // Called before the student at index (in the order given) is written.
  void Before(size_t index);

 private:
  // What the first round gave for a student: its terms' years and numbers.
  struct Terms {
    enum class State {
      kNotFetched,  // not yet, or its batch failed: the next first round tries it
      kFetched,
      kLeft,  // fetched, but a value the writer will refuse: the writer meets the student alone
    };
    State state = State::kNotFetched;
    std::vector<std::pair<std::string, std::string>> yearAndTerm;
  };

  // The rounds of the window [begin, end).
  void FetchRounds(size_t begin, size_t end);
  // Adds the first round's statements of the students of [begin, end) not
  // yet fetched to statements_, and the students they are for to students.
  void FirstRound(size_t begin, size_t end, std::vector<size_t>& students);
  // Keeps the terms of students from the first round's results, which start
  // at fetched[at].
  void KeepTerms(const std::vector<const db::ResultSet*>& fetched, size_t at,
                 const std::vector<size_t>& students);

  db::Session& session_;
  std::vector<Student> students_;
  std::vector<Terms> terms_;             // by student, from the first round until the second
  size_t windowEnd_ = 0;                 // the first student after the current window
  size_t aheadEnd_ = 0;                  // the first student after those fetched ahead
  std::vector<std::string> statements_;  // reused by every round
};

}  // namespace marksend
