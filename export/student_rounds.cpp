#include "export/student_rounds.h"

#include <algorithm>
#include <cstdint>

#include "base/error.h"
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
                             std::vector<FetchedStatements>& results, std::function<bool()> stopping)
    : session_(session),
      students_(students),
      results_(results),
      stopping_(std::move(stopping)),
      progress_(students.size()) {}

size_t StudentRounds::RoundBudget(size_t documentBytes) {
  constexpr size_t kLeastBudget = size_t{1} << 20;
  constexpr size_t kMostBudget = size_t{12} << 20;
  return std::min(kLeastBudget + documentBytes / 2, kMostBudget);
}

size_t StudentRounds::Held() const {
  size_t held = 0;
  for (const Window& window : windows_) held += window.held;
  return held;
}

void StudentRounds::Open(size_t begin, size_t end) {
  Window window;
  window.begin = begin;
  window.end = end;
  window.opened = end - begin;
  windows_.push_back(window);
}

void StudentRounds::Step(size_t budget, const Part& fetched, const Part& givenBack) {
  budget_ = budget;
  smallestWindow_ = SIZE_MAX;
  for (window_ = 0; window_ < windows_.size(); ++window_) {
    Window& window = windows_[window_];
    window.handed = 0;
    smallestWindow_ = std::min(smallestWindow_, window.opened);
    Build(window.round, window.begin, window.end);
  }
  const bool cut = !statements_.empty() && Run();
  SettleRoundOne();
  for (size_t w = 0; w < windows_.size(); ++w) {
    Window& window = windows_[w];
    if (cut) {
      const size_t end = CutAfter(window.begin, window.end, window.round);
      if (end < window.end) givenBack(end, window.end, 0);
      window.end = end;
      // A first student round one did not reach tries again with the next
      // batch, a few times; the rest of a later round comes now.
      if (window.round == 1 && Unfinished(progress_[window.begin], 1) && window.retries < kRetries) {
        ++window.retries;
        continue;
      }
      if (window.round > 1) FinishAlone(w, window.handed);
    }
    ++window.round;
  }
  // Each window goes one round further with each batch: the oldest end first.
  while (!windows_.empty() && windows_.front().round > 3) {
    const Window done = windows_.front();
    windows_.pop_front();
    for (size_t k = done.begin; k < done.end; ++k) Hand(k);
    fetched(done.begin, done.end, done.held);
  }
}

void StudentRounds::Abandon(const Part& part) {
  for (const Window& window : windows_) {
    for (size_t k = window.begin; k < window.end; ++k) Undo(k);
    part(window.begin, window.end, 0);
  }
  windows_.clear();
}

void StudentRounds::Build(int round, size_t begin, size_t end) {
  if (round == 1)
    RoundOne(begin, end);
  else if (round == 2)
    RoundTwo(begin, end);
  else
    RoundThree(begin, end);
}

void StudentRounds::FinishAlone(size_t window, size_t fitted) {
  Window& w = windows_[window];
  const size_t student = w.begin;
  window_ = window;
  while (Unfinished(progress_[student], w.round) && w.held < budget_ && !stopping_()) {
    // The server runs every statement sent before it stops at the budget:
    // each batch sends as many as the last one fitted, and twice as many
    // after one that fitted whole (a round cut off before it reached this
    // window fitted none of it).
    Build(w.round, student, student + 1);
    const size_t most = std::max<size_t>(fitted, 1);
    if (statements_.size() > most) {
      statements_.resize(most);
      slots_.resize(most);
    }
    w.handed = 0;
    const bool cut = Run();
    if (w.handed == 0) return;  // nothing came: the rest runs one by one
    fitted = cut ? w.handed : 2 * w.handed;
  }
}

void StudentRounds::Add(Kind kind, size_t student, size_t term, size_t row) {
  statements_.push_back(StatementText::Of(sql_, shapes_));
  slots_.push_back({kind, window_, student, term, row});
}

void StudentRounds::RoundOne(size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) {
    if (progress_[k].stage != Progress::Stage::kNone) continue;
    const Student& student = students_[k];
    try {
      RequirePlainNumber(student.curriculumId, "CurriculumID");
      RequirePlainNumber(student.personId, "PersonID");
    } catch (const Error&) {
      continue;  // the writer refuses it in its turn
    }
    Undo(k);
    GroupGpaStatement(sql_, student.curriculumId, student.personId);
    Add(Kind::kGroupGpa, k);
    TermStatement(sql_, student.curriculumId, student.personId);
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
        TermGpaStatement(sql_, personId, termYear, termId);
        Add(Kind::kTermGpa, k, t);
      }
      if (!progress.termResults[t].scores) {
        ScoreStatement(sql_, personId, termYear, termId);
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
      term.regrades.resize(term.regradeKeys.size());
      for (size_t row = 0; row < term.regradeKeys.size(); ++row) {
        if (term.regrades[row]) continue;
        const auto& [personId, subjectId] = term.regradeKeys[row];
        RegradeStatement(sql_, personId, subjectId);
        Add(Kind::kRegrade, k, t, row);
      }
    }
  }
}

bool StudentRounds::Run() {
  db::StatementTexts texts{
      statements_.size(), [this](size_t statement, std::string& sql) { statements_[statement].WriteTo(sql); },
      0};
  for (const StatementText& text : statements_) texts.heldBytes += sizeof text + text.numbers.capacity();
  const bool cut = session_.Prefetch(texts, budget_, [this](size_t statement, db::ResultSet&& result) {
    Keep(statement, std::move(result));
  });
  statements_.clear();
  slots_.clear();
  return cut;
}

void StudentRounds::Keep(size_t statement, db::ResultSet&& result) {
  const Slot& slot = slots_[statement];
  Progress& progress = progress_[slot.student];
  FetchedStatements& results = results_[slot.student];
  const size_t before = results.Footprint();
  const Kept fetched = results.Keep(statements_[statement], result, columnNames_, packed_);
  Window& window = windows_[slot.window];
  window.held += results.Footprint() - before + sizeof fetched;
  ++window.handed;
  switch (slot.kind) {
    case Kind::kGroupGpa:
      progress.groupGpa = fetched;
      break;
    case Kind::kTerms:
      KeepTerms(progress, result);
      progress.terms = fetched;
      break;
    case Kind::kTermGpa:
      progress.termResults[slot.term].gpa = fetched;
      break;
    case Kind::kScores:
      KeepScores(progress.termResults[slot.term], result);
      progress.termResults[slot.term].scores = fetched;
      break;
    case Kind::kRegrade:
      progress.termResults[slot.term].regrades[slot.row] = fetched;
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
  term.regradeKeys.clear();
  try {
    if (scores.RowCount() == 0) return;
    const size_t personColumn = ColumnOf(scores, "PersonID");
    const size_t subjectColumn = ColumnOf(scores, "SubjectID");
    for (size_t row = 0; row < scores.RowCount(); ++row) {
      term.regradeKeys.emplace_back(Spliced(scores, row, personColumn, "PersonID"),
                                    Spliced(scores, row, subjectColumn, "SubjectID"));
    }
  } catch (const Error&) {
    term.regradeKeys.clear();  // the writer meets the value; no re-grade of the term goes ahead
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
    if (round == 3 &&
        std::any_of(term.regrades.begin(), term.regrades.end(), [](const Kept& r) { return !r; }))
      return true;
  }
  return false;
}

size_t StudentRounds::CutAfter(size_t begin, size_t end, int round) {
  size_t cut = begin + 1;
  while (cut < end && !Unfinished(progress_[cut], round)) ++cut;
  // The next window, of whichever fetcher, starts again from round one.
  for (size_t k = cut; k < end; ++k) Undo(k);
  return cut;
}

void StudentRounds::Undo(size_t student) {
  progress_[student] = Progress{};
  results_[student].Clear();
}

void StudentRounds::Hand(size_t student) {
  Progress& progress = progress_[student];
  order_.clear();
  const auto add = [this](const Kept& fetched) {
    if (fetched) order_.push_back(*fetched);
  };
  add(progress.groupGpa);
  add(progress.terms);
  for (const Term& term : progress.termResults) {
    add(term.gpa);
    add(term.scores);
    for (const Kept& regrade : term.regrades) add(regrade);
  }
  results_[student].Order(order_);
  progress = Progress{};
  progress.stage = Progress::Stage::kLeft;  // handed: never fetched again
}

}  // namespace marksend
