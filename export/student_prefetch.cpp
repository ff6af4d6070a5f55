#include "export/student_prefetch.h"

#include <algorithm>
#include <cstddef>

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

// Whether every result of a student's statements [begin, end) was fetched.
bool AllFetched(const std::vector<const db::ResultSet*>& fetched, size_t begin, size_t end) {
  return end <= fetched.size() && std::all_of(fetched.begin() + static_cast<std::ptrdiff_t>(begin),
                                              fetched.begin() + static_cast<std::ptrdiff_t>(end),
                                              [](const db::ResultSet* r) { return r != nullptr; });
}

}  // namespace

void StudentPrefetch::Before(size_t index) {
  if (index < windowEnd_ || index >= students_.size() || !session_.BatchesStatements()) return;
  const size_t size = session_.StartWindow();
  windowEnd_ = index + std::max<size_t>(size, 1);
  if (size > 0) FetchRounds(index, std::min(windowEnd_, students_.size()));
}

void StudentPrefetch::FirstRound(size_t begin, size_t end, std::vector<size_t>& students) {
  for (size_t k = begin; k < end; ++k) {
    if (terms_[k].state != Terms::State::kNotFetched) continue;
    const Student& student = students_[k];
    try {
      RequirePlainNumber(student.curriculumId, "CurriculumID");
      RequirePlainNumber(student.personId, "PersonID");
    } catch (const Error&) {
      continue;
    }
    GroupGpaStatement(statements_.emplace_back(), student.curriculumId, student.personId);
    TermStatement(statements_.emplace_back(), student.curriculumId, student.personId);
    students.push_back(k);
  }
}

void StudentPrefetch::KeepTerms(const std::vector<const db::ResultSet*>& fetched, size_t at,
                                const std::vector<size_t>& students) {
  for (size_t s = 0; s < students.size(); ++s) {
    if (!AllFetched(fetched, at + 2 * s, at + 2 * s + 2)) continue;
    const db::ResultSet& terms = *fetched[at + 2 * s + 1];
    Terms& kept = terms_[students[s]];
    kept.state = Terms::State::kLeft;
    try {
      if (terms.RowCount() > 0) {
        const size_t yearColumn = ColumnOf(terms, "AcademicYear");
        const size_t termColumn = ColumnOf(terms, "TermID");
        for (size_t row = 0; row < terms.RowCount(); ++row)
          kept.yearAndTerm.emplace_back(Spliced(terms, row, yearColumn, "AcademicYear"),
                                        Spliced(terms, row, termColumn, "TermID"));
      }
      kept.state = Terms::State::kFetched;
    } catch (const Error&) {
      kept.yearAndTerm.clear();  // left to the writer, which meets the same value in its own order
    }
  }
}

void StudentPrefetch::FetchRounds(size_t begin, size_t end) {
  // A student whose value the writer will refuse, or whose rows were not
  // fetched, is left out of the later rounds: the writer meets it alone.
  std::vector<std::string>& statements = statements_;
  std::vector<size_t> students;  // of a first round, in the order of their statements
  statements.clear();
  FirstRound(begin, end, students);  // those not fetched with the window before
  if (!statements.empty()) KeepTerms(session_.Prefetch(statements), 0, students);

  // Every term's average and scores; each score result's first statement.
  statements.clear();
  std::vector<size_t> scoreAt;
  for (size_t k = begin; k < end; ++k) {
    const Terms terms = std::move(terms_[k]);
    terms_[k].yearAndTerm = {};
    if (terms.state != Terms::State::kFetched) continue;
    const std::string& personId = students_[k].personId;
    for (const auto& [termYear, termId] : terms.yearAndTerm) {
      TermGpaStatement(statements.emplace_back(), personId, termYear, termId);
      scoreAt.push_back(statements.size());
      ScoreStatement(statements.emplace_back(), personId, termYear, termId);
    }
  }
  const std::vector<const db::ResultSet*> second =
      statements.empty() ? std::vector<const db::ResultSet*>{} : session_.Prefetch(statements);

  // Every score row's re-grade, and the first round of the students after
  // the window, as many again as it and the one after it could hold.
  statements.clear();
  for (const size_t at : scoreAt) {
    if (!AllFetched(second, at, at + 1)) continue;
    const db::ResultSet& scores = *second[at];
    const size_t mark = statements.size();
    try {
      if (scores.RowCount() == 0) continue;
      const size_t personColumn = ColumnOf(scores, "PersonID");
      const size_t subjectColumn = ColumnOf(scores, "SubjectID");
      for (size_t row = 0; row < scores.RowCount(); ++row) {
        const std::string scorePersonId = Spliced(scores, row, personColumn, "PersonID");
        RegradeStatement(statements.emplace_back(), scorePersonId,
                         Spliced(scores, row, subjectColumn, "SubjectID"));
      }
    } catch (const Error&) {
      statements.resize(mark);
    }
  }
  const size_t regrades = statements.size();
  students.clear();
  const size_t ahead = std::min(students_.size(), end + 2 * (end - begin));
  if (aheadEnd_ < ahead) {
    FirstRound(std::max(end, aheadEnd_), ahead, students);
    aheadEnd_ = ahead;
  }
  if (statements.empty()) return;
  KeepTerms(session_.Prefetch(statements, regrades, regrades), regrades, students);
}

}  // namespace marksend
