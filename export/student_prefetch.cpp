#include "export/student_prefetch.h"

#include <vector>

#include "export/export_statements.h"
#include "export/statement_value.h"
#include "platform/db/value.h"
#include "platform/error.h"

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

void PrefetchStudent(db::Session& session, const std::string& curriculumId, const std::string& personId) {
  if (!session.BatchesStatements()) return;
  try {
    std::vector<std::string> statements(2);
    GroupGpaStatement(statements[0], curriculumId, personId);
    TermStatement(statements[1], curriculumId, personId);
    const std::vector<db::ResultSet> first = session.Prefetch(statements, false);
    if (first.size() != 2) return;

    const db::ResultSet& terms = first[1];
    if (terms.RowCount() == 0) return;
    const size_t yearColumn = ColumnOf(terms, "AcademicYear");
    const size_t termColumn = ColumnOf(terms, "TermID");
    statements.clear();
    for (size_t row = 0; row < terms.RowCount(); ++row) {
      const std::string termYear = Spliced(terms, row, yearColumn, "AcademicYear");
      const std::string termId = Spliced(terms, row, termColumn, "TermID");
      TermGpaStatement(statements.emplace_back(), personId, termYear, termId);
      ScoreStatement(statements.emplace_back(), personId, termYear, termId);
    }
    const std::vector<db::ResultSet> second = session.Prefetch(statements, true);
    if (second.size() != statements.size()) return;

    statements.clear();
    for (size_t k = 1; k < second.size(); k += 2) {
      const db::ResultSet& scores = second[k];
      if (scores.RowCount() == 0) continue;
      const size_t personColumn = ColumnOf(scores, "PersonID");
      const size_t subjectColumn = ColumnOf(scores, "SubjectID");
      for (size_t row = 0; row < scores.RowCount(); ++row) {
        const std::string scorePersonId = Spliced(scores, row, personColumn, "PersonID");
        RegradeStatement(statements.emplace_back(), scorePersonId,
                         Spliced(scores, row, subjectColumn, "SubjectID"));
      }
    }
    if (!statements.empty()) session.Prefetch(statements, true);
  } catch (const Error&) {
    // Left to the writer, which meets the same value in its own order.
  }
}

}  // namespace marksend
