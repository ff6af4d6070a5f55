// The rounds that fetch a window of students ahead of the writer
// (student_prefetch.h): the students' averages and terms (round one); every
// term's average and scores (round two); every score row's re-grade, with
// round one of the students after the window (round three). Each round is
// one Session::Prefetch, a few round trips for the whole window, and holds
// at most its budget of rows as they arrive (RoundBudget).
//
// A round cut off at its budget ends the window before the first student it
// left unfinished; the next window goes on from where that student stands.
// A student that fills a round on its own goes on in rounds of its own while
// what they hold stays within the budget, the rest then one by one.
// Whatever is not fetched runs alone when the writer comes to it, and fails
// there as it always did.
// Thread rule: one thread (the prefetch's fetching thread); a student's
// results, once its window is fetched, are the caller's.
#pragma once

#include <cstddef>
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

  // What a round's rows may hold as they arrive, given the document the
  // export will write. The export from a database file holds the whole
  // document too, so the fetching may hold half as much again as the
  // document, and at least 1 MiB: the export's memory stays within twice
  // that export's, whatever the data (at 2 MiB a small school with heavy
  // students passed it now and then: the ODBC libraries and a second
  // connection take their share too). A window may hold twice as much, and
  // a student that fills a round on its own goes on in rounds of its own
  // while what they hold, packed, stays within one round's budget.
  static size_t RoundBudget(size_t documentBytes);

  // results holds one entry for each student; stopping says the run stops.
  // With ahead, round three takes round one of the students after the
  // window along (for one fetcher, whose next window they are).
  StudentRounds(db::Session& session, const std::vector<Student>& students,
                std::vector<FetchedStatements>& results, std::function<bool()> stopping, bool ahead);

  // Fetches the window [begin, end), each round within budget bytes, and
  // returns where it ends: before end when a round was cut off. Each
  // student of the window then has its results in the caller's entry, in
  // the order the writer asks for them.
  size_t Fetch(size_t begin, size_t end, size_t budget);

 private:
  struct Fetched {
    StatementText text;
    std::string packed;
  };
  struct Term {
    std::optional<Fetched> gpa, scores;
    std::vector<std::string> regradeSql;  // one for each score row
    std::vector<std::optional<Fetched>> regrades;
  };
  // What the rounds have fetched of one student.
  struct Progress {
    enum class Stage {
      kNone,   // round one not yet, or it failed: the next round one tries it
      kTerms,  // its terms are known
      kLeft,   // fetched, but a value the writer will refuse: the writer meets the student alone
    };
    Stage stage = Stage::kNone;
    std::optional<Fetched> groupGpa, terms;
    std::vector<std::pair<std::string, std::string>> yearAndTerm;
    bool termsRefused = false;
    std::vector<Term> termResults;
  };
  enum class Kind { kGroupGpa, kTerms, kTermGpa, kScores, kRegrade };
  // Whom the statement at the same place of statements_ is for.
  struct Slot {
    Kind kind;
    size_t student;
    size_t term = 0;
    size_t row = 0;
  };

  void Add(Kind kind, size_t student, size_t term = 0, size_t row = 0);
  // The round one statements of the students of [begin, end) not yet fetched.
  void RoundOne(size_t begin, size_t end);
  // The statements of round two or three for the students of [begin, end)
  // that are not fetched yet.
  void Build(int round, size_t begin, size_t end);
  void RoundTwo(size_t begin, size_t end);
  void RoundThree(size_t begin, size_t end);
  // The rest of a cut-off round for the window's first student alone;
  // fitted results came in the round before.
  void FinishAlone(size_t student, int round, size_t fitted);
  // Runs the round's statements; returns whether it was cut off.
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
  // Moves the student's results to the caller in the writer's order.
  void Hand(size_t student);

  db::Session& session_;
  const std::vector<Student>& students_;
  std::vector<FetchedStatements>& results_;
  std::function<bool()> stopping_;
  bool ahead_;
  std::vector<Progress> progress_;       // by student
  TextBeginnings beginnings_;            // of the statements kept
  size_t aheadEnd_ = 0;                  // the first student after those round one went ahead for
  std::vector<std::string> statements_;  // the current round's
  std::vector<Slot> slots_;
  std::vector<size_t> roundOne_;  // the students round one went for in the current round
  size_t budget_ = 0;             // the current window's, for each round
  size_t held_ = 0;               // what its results hold, packed
  size_t handed_ = 0;             // results the session handed, all told
};

}  // namespace marksend
