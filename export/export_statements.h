// Every statement an export sends, in one place. The year and the numbers
// spliced into them have been checked by the caller (RequireAcademicYear,
// RequirePlainNumber), so no text can change a statement. The per-student
// statements are written into a caller's buffer, so a run allocates little.
// Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marksend {

// The subject catalogue of a year: every subject a student of the year has
// a transcript row for. As lines, joined by line breaks when it runs.
std::vector<std::string> SubjectCatalogueStatement(std::string_view year);

// The students of a year with their class. As lines, like the catalogue's.
std::vector<std::string> StudentStatement(std::string_view year);

void GroupGpaStatement(std::string& sql, std::string_view curriculumId, std::string_view personId);
void TermStatement(std::string& sql, std::string_view curriculumId, std::string_view personId);
void TermGpaStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                      std::string_view termId);
void ScoreStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                    std::string_view termId);
void RegradeStatement(std::string& sql, std::string_view personId, std::string_view subjectId);

}  // namespace marksend
