// The rounds that fetch windows of students ahead of the writer
// (student_prefetch.h): the students' averages and terms (round one); every
// term's average and scores (round two); every score row's re-grade (round
// three). The windows go through the rounds as a pipeline: each batch (one
// Session::Prefetch, one round trip where the session can) carries the next
// round of every open window, so while one window's re-grades come, the
// next one's scores and the one after's terms come with them, and a window
// costs about one round trip instead of three. A batch holds at most its
// budget of rows as they arrive (RoundBudget).
//
// A round cut off at its budget ends its window before the first student it
// left unfinished; the rest of the window is given back, to be fetched from
// round one again. A student that fills a round on its own goes on in
// rounds of its own while what they hold stays within the budget, the rest
// then one by one. Whatever is not fetched runs alone when the writer comes
// to it, and fails there as it always did.
// Thread rule: one thread (the prefetch's fetching thread); a student's
// results, once its window is handed on, are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/session.h"
#include "export/fetched_statements.h"

namespace marksend {

class StudentRounds {
 public:
  // The two numbers of a student that its statements are built from, as
  // the student query gave them (checked when they are used).
  struct Student {
    std::string curriculumId;
    std::string personId;
  };

  // What a batch's rows may hold as they arrive, given the document the
  // export will write, shared by the fetching threads. The export from a
  // database file holds the whole document too, so the fetching may hold
  // half as much again as the document, and at least 1 MiB: the export's
  // memory stays within twice that export's, whatever the data (the ODBC
  // libraries, a second connection and the windows fetched ahead take their
  // share too; at three fifths the sample of 3,000 students with thirty of
  // 200 terms more came to 1.95 times). A student that fills a round on its
  // own goes on in rounds of its own while what they hold, packed, stays
  // within one batch's budget.
  static size_t RoundBudget(size_t documentBytes);

  // results holds one entry for each student; stopping says the run stops.
  StudentRounds(db::Session& session, const std::vector<Student>& students,
                std::vector<FetchedStatements>& results, std::function<bool()> stopping);

  // Opens the window [begin, end): its round one goes with the next batch.
  void Open(size_t begin, size_t end);
  // How many windows are open.
  size_t Opened() const { return windows_.size(); }
  // The fewest students a window of the last batch was opened with: a
  // larger window has yet to show what its rounds cost.
  size_t SmallestWindow() const { return smallestWindow_; }
  // What the open windows' results hold.
  size_t Held() const;

  // A part [begin, end) of the students, and what its results hold.
  using Part = std::function<void(size_t begin, size_t end, size_t held)>;
  // Sends one batch within budget bytes: the next round of every open
  // window. Hands each window whose last round came to fetched, each of its
  // students with its results in the caller's entry, in the order the
  // writer asks for them; and what a cut-off round left of a window to
  // givenBack (holding nothing), which the window no longer holds.
  void Step(size_t budget, const Part& fetched, const Part& givenBack);

  // Closes every open window as it is, none of its students fetched, and
  // hands each to part.
  void Abandon(const Part& part);

 private:
  // A statement's result, kept in its student's entry of results: its
  // number there.
  using Kept = std::optional<std::uint32_t>;
  struct Window {
    size_t begin = 0, end = 0;
    size_t opened = 0;  // its students when it was opened
    int round = 1;      // the round the next batch carries
    size_t held = 0;    // what its results hold, packed
    size_t handed = 0;  // its results the last batch handed
    int retries = 0;    // of round one for its first student
  };
  static constexpr int kRetries = 2;
  struct Term {
    Kept gpa, scores;
    // Each score row's PersonID and SubjectID, its re-grade's text made
    // only when it is sent: the texts of a window's re-grades would hold
    // more than the driver holds of their rows.
    std::vector<std::pair<std::string, std::string>> regradeKeys;
    std::vector<Kept> regrades;
  };
  // What the rounds have fetched of one student.
  struct Progress {
    enum class Stage {
      kNone,   // round one not yet, or it failed: the next round one tries it
      kTerms,  // its terms are known
      kLeft,   // fetched, but a value the writer will refuse: the writer meets the student alone
    };
    Stage stage = Stage::kNone;
    Kept groupGpa, terms;
    std::vector<std::pair<std::string, std::string>> yearAndTerm;
    bool termsRefused = false;
    std::vector<Term> termResults;
  };
  enum class Kind { kGroupGpa, kTerms, kTermGpa, kScores, kRegrade };
  // Whom the statement at the same place of statements_ is for.
  struct Slot {
    Kind kind;
    size_t window;  // in windows_
    size_t student;
    size_t term = 0;
    size_t row = 0;
  };

  // Adds the statement in sql_ to the batch, for the student.
  void Add(Kind kind, size_t student, size_t term = 0, size_t row = 0);
  // The round one statements of the students of [begin, end) not yet fetched.
  void RoundOne(size_t begin, size_t end);
  // The statements of a round for the students of [begin, end) that are
  // not fetched yet.
  void Build(int round, size_t begin, size_t end);
  void RoundTwo(size_t begin, size_t end);
  void RoundThree(size_t begin, size_t end);
  // The rest of a cut-off round two or three for the window's first
  // student alone; fitted results came in the batch before.
  void FinishAlone(size_t window, size_t fitted);
  // Runs the batch's statements within budget_; returns whether it was cut off.
  bool Run();
  void Keep(size_t statement, db::ResultSet&& result);
  void KeepTerms(Progress& progress, const db::ResultSet& terms);
  void KeepScores(Term& term, const db::ResultSet& scores);
  // Settles the stage of the students round one was for.
  void SettleRoundOne();
  // After a round that was cut off: the first student of (begin, end) it
  // left unfinished, it and those after it undone; end when there is none.
  size_t CutAfter(size_t begin, size_t end, int round);
  bool Unfinished(const Progress& progress, int round) const;
  // Forgets what was fetched of the student, to fetch it from round one.
  void Undo(size_t student);
  // Puts the student's results in the writer's order, for the caller.
  void Hand(size_t student);

  db::Session& session_;
  const std::vector<Student>& students_;
  std::vector<FetchedStatements>& results_;
  std::function<bool()> stopping_;
  std::vector<Progress> progress_;  // by student
  std::deque<Window> windows_;      // open, the oldest first
  TextShapes shapes_;               // of the statements kept
  ColumnNames columnNames_;         // of their results
  // The current batch's statements, each text made when it is sent.
  std::vector<StatementText> statements_;
  std::string sql_;     // the statement being made
  std::string packed_;  // a result being kept
  std::vector<Slot> slots_;
  size_t window_ = 0;                 // the window whose statements are added
  std::vector<size_t> roundOne_;      // the students round one went for in the current batch
  size_t budget_ = 0;                 // the current batch's
  std::vector<std::uint32_t> order_;  // Hand's
  size_t smallestWindow_ = 0;
};

}  // namespace marksend
