#include "export/student_rounds.h"

#include <algorithm>

#include "base/error.h"
#include "db/packed_result.h"
#include "db/value.h"
#include "export/export_statements.h"
#include "export/statement_value.h"

namespace marksend {

namespace {

// The named column, as Query finds it; throws Error when there is none.
size_t ColumnOf(const db::ResultSet& result, std::string_view name) {
  if (const auto column = result.ColumnIndex(name)) return *column;
  throw Error("no column " + std::string(name));
}

// A value spliced into a later statement, checked as the writer checks it.
std::string Spliced(const db::ResultSet& result, size_t row, size_t column, const char* what) {
  std::string text = db::AsText(result.cells[row * result.columns.size() + column]);
  RequirePlainNumber(text, what);
  return text;
}

}  // namespace

StudentRounds::StudentRounds(db::Session& session, const std::vector<Student>& students,
                             std::vector<FetchedStatements>& results, std::function<bool()> stopping,
                             bool ahead)
    : session_(session),
      students_(students),
      results_(results),
      stopping_(std::move(stopping)),
      ahead_(ahead),
      progress_(students.size()) {}

size_t StudentRounds::RoundBudget(size_t documentBytes) {
  constexpr size_t kLeastBudget = size_t{1} << 20;
  constexpr size_t kMostBudget = size_t{12} << 20;
  return std::min(kLeastBudget + documentBytes / 2, kMostBudget);
}

size_t StudentRounds::Fetch(size_t begin, size_t end, size_t budget) {
  budget_ = budget;
  held_ = 0;
  RoundOne(begin, end);  // those not fetched with the window before
  if (!statements_.empty()) {
    const bool cut = Run();
    SettleRoundOne();
    if (cut) end = CutAfter(begin, end, 1);
  }
  for (int round = 2; round <= 3 && !stopping_(); ++round) {
    Build(round, begin, end);
    if (round == 3 && ahead_) {
      // With the re-grades goes round one of the students after the window,
      // as many again as it and the one after it could hold.
      const size_t ahead = std::min(students_.size(), end + 2 * (end - begin));
      RoundOne(std::max(end, aheadEnd_), ahead);
      aheadEnd_ = std::max(aheadEnd_, ahead);
    }
    if (statements_.empty()) continue;
    const size_t handed = handed_;
    const bool cut = Run();
    if (round == 3) SettleRoundOne();
    if (!cut) continue;
    end = CutAfter(begin, end, round);
    FinishAlone(begin, round, handed_ - handed);
  }
  for (size_t k = begin; k < end; ++k) Hand(k);
  return end;
}

void StudentRounds::Build(int round, size_t begin, size_t end) {
  if (round == 2)
    RoundTwo(begin, end);
  else
    RoundThree(begin, end);
}

void StudentRounds::FinishAlone(size_t student, int round, size_t fitted) {
  while (Unfinished(progress_[student], round) && held_ < budget_ && !stopping_()) {
    // The server runs every statement sent before it stops at the budget:
    // each round sends as many as the last one fitted.
    Build(round, student, student + 1);
    const size_t most = std::max<size_t>(fitted, 1);
    if (statements_.size() > most) {
      statements_.resize(most);
      slots_.resize(most);
    }
    const size_t handed = handed_;
    Run();
    fitted = handed_ - handed;
    if (fitted == 0) return;  // nothing came: the rest runs one by one
  }
}

void StudentRounds::Add(Kind kind, size_t student, size_t term, size_t row) {
  slots_.push_back({kind, student, term, row});
}

void StudentRounds::RoundOne(size_t begin, size_t end) {
  roundOne_.clear();
  for (size_t k = begin; k < end; ++k) {
    if (progress_[k].stage != Progress::Stage::kNone) continue;
    const Student& student = students_[k];
    try {
      RequirePlainNumber(student.curriculumId, "CurriculumID");
      RequirePlainNumber(student.personId, "PersonID");
    } catch (const Error&) {
      continue;  // the writer refuses it in its turn
    }
    progress_[k] = Progress{};
    GroupGpaStatement(statements_.emplace_back(), student.curriculumId, student.personId);
    Add(Kind::kGroupGpa, k);
    TermStatement(statements_.emplace_back(), student.curriculumId, student.personId);
    Add(Kind::kTerms, k);
    roundOne_.push_back(k);
  }
}

void StudentRounds::RoundTwo(size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) {
    Progress& progress = progress_[k];
    if (progress.stage != Progress::Stage::kTerms) continue;
    if (progress.termResults.empty()) progress.termResults.resize(progress.yearAndTerm.size());
    const std::string& personId = students_[k].personId;
    for (size_t t = 0; t < progress.yearAndTerm.size(); ++t) {
      const auto& [termYear, termId] = progress.yearAndTerm[t];
      if (!progress.termResults[t].gpa) {
        TermGpaStatement(statements_.emplace_back(), personId, termYear, termId);
        Add(Kind::kTermGpa, k, t);
      }
      if (!progress.termResults[t].scores) {
        ScoreStatement(statements_.emplace_back(), personId, termYear, termId);
        Add(Kind::kScores, k, t);
      }
    }
  }
}

void StudentRounds::RoundThree(size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) {
    std::vector<Term>& terms = progress_[k].termResults;
    for (size_t t = 0; t < terms.size(); ++t) {
      Term& term = terms[t];
      term.regrades.resize(term.regradeSql.size());
      for (size_t row = 0; row < term.regradeSql.size(); ++row) {
        if (term.regrades[row]) continue;
        statements_.push_back(term.regradeSql[row]);
        Add(Kind::kRegrade, k, t, row);
      }
    }
  }
}

bool StudentRounds::Run() {
  const bool cut = session_.Prefetch(statements_, budget_, [this](size_t statement, db::ResultSet&& result) {
    Keep(statement, std::move(result));
  });
  statements_.clear();
  slots_.clear();
  return cut;
}

void StudentRounds::Keep(size_t statement, db::ResultSet&& result) {
  const Slot& slot = slots_[statement];
  Progress& progress = progress_[slot.student];
  const std::string& sql = statements_[statement];
  Fetched fetched;
  fetched.text.beginning = beginnings_.Share(sql);
  fetched.text.rest = sql.substr(fetched.text.beginning ? fetched.text.beginning->size() : 0);
  db::Pack(result, fetched.packed);
  fetched.packed.shrink_to_fit();
  held_ += fetched.packed.size() + fetched.text.rest.size();
  ++handed_;
  switch (slot.kind) {
    case Kind::kGroupGpa:
      progress.groupGpa = std::move(fetched);
      break;
    case Kind::kTerms:
      KeepTerms(progress, result);
      progress.terms = std::move(fetched);
      break;
    case Kind::kTermGpa:
      progress.termResults[slot.term].gpa = std::move(fetched);
      break;
    case Kind::kScores:
      KeepScores(progress.termResults[slot.term], result);
      progress.termResults[slot.term].scores = std::move(fetched);
      break;
    case Kind::kRegrade:
      progress.termResults[slot.term].regrades[slot.row] = std::move(fetched);
      break;
  }
}

void StudentRounds::KeepTerms(Progress& progress, const db::ResultSet& terms) {
  progress.yearAndTerm.clear();
  progress.termsRefused = false;
  try {
    if (terms.RowCount() == 0) return;
    const size_t yearColumn = ColumnOf(terms, "AcademicYear");
    const size_t termColumn = ColumnOf(terms, "TermID");
    for (size_t row = 0; row < terms.RowCount(); ++row)
      progress.yearAndTerm.emplace_back(Spliced(terms, row, yearColumn, "AcademicYear"),
                                        Spliced(terms, row, termColumn, "TermID"));
  } catch (const Error&) {
    // Left to the writer, which meets the same value in its own order.
    progress.yearAndTerm.clear();
    progress.termsRefused = true;
  }
}

void StudentRounds::KeepScores(Term& term, const db::ResultSet& scores) {
  term.regradeSql.clear();
  try {
    if (scores.RowCount() == 0) return;
    const size_t personColumn = ColumnOf(scores, "PersonID");
    const size_t subjectColumn = ColumnOf(scores, "SubjectID");
    for (size_t row = 0; row < scores.RowCount(); ++row) {
      const std::string personId = Spliced(scores, row, personColumn, "PersonID");
      RegradeStatement(term.regradeSql.emplace_back(), personId,
                       Spliced(scores, row, subjectColumn, "SubjectID"));
    }
  } catch (const Error&) {
    term.regradeSql.clear();  // the writer meets the value; no re-grade of the term goes ahead
  }
}

void StudentRounds::SettleRoundOne() {
  for (const size_t k : roundOne_) {
    Progress& progress = progress_[k];
    if (!progress.groupGpa || !progress.terms) continue;  // the next round one tries again
    progress.stage = progress.termsRefused ? Progress::Stage::kLeft : Progress::Stage::kTerms;
  }
  roundOne_.clear();
}

bool StudentRounds::Unfinished(const Progress& progress, int round) const {
  if (round == 1) return progress.stage == Progress::Stage::kNone;
  for (const Term& term : progress.termResults) {
    if (round == 2 && (!term.gpa || !term.scores)) return true;
    if (round == 3 && std::any_of(term.regrades.begin(), term.regrades.end(),
                                  [](const std::optional<Fetched>& r) { return !r; }))
      return true;
  }
  return false;
}

size_t StudentRounds::CutAfter(size_t begin, size_t end, int round) {
  size_t cut = begin + 1;
  while (cut < end && !Unfinished(progress_[cut], round)) ++cut;
  // The next window, of whichever fetcher, starts again from round one.
  for (size_t k = cut; k < end; ++k) progress_[k] = Progress{};
  return cut;
}

void StudentRounds::Hand(size_t student) {
  Progress& progress = progress_[student];
  FetchedStatements& results = results_[student];
  const auto add = [&results](const std::optional<Fetched>& fetched) {
    if (fetched) results.Add(fetched->text, fetched->packed);
  };
  add(progress.groupGpa);
  add(progress.terms);
  for (const Term& term : progress.termResults) {
    add(term.gpa);
    add(term.scores);
    for (const std::optional<Fetched>& regrade : term.regrades) add(regrade);
  }
  results.Compact();
  progress = Progress{};
  progress.stage = Progress::Stage::kLeft;  // handed: never fetched again
}

}  // namespace marksend
