// The per-student statements of the student results document, written into
// a caller's buffer (so a run allocates little) from the numbers spliced into
// them, which the caller has checked with RequirePlainNumber. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace marksend {

void GroupGpaStatement(std::string& sql, std::string_view curriculumId, std::string_view personId);
void TermStatement(std::string& sql, std::string_view curriculumId, std::string_view personId);
void TermGpaStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                      std::string_view termId);
void ScoreStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                    std::string_view termId);
void RegradeStatement(std::string& sql, std::string_view personId, std::string_view subjectId);

}  // namespace marksend
