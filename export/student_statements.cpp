#include "export/student_statements.h"

namespace marksend {

namespace {

constexpr std::string_view kTermStatement =
    "SELECT AcademicYear,TermID,TermName FROM VRegPP1\nWHERE CurriculumID = ";
constexpr std::string_view kTermStatementEnd =
    "\nGROUP BY AcademicYear,TermID,TermName ORDER BY AcademicYear,TermID";
constexpr std::string_view kTermGpaStatement = "SELECT CreditAll,GPA FROM VRegGPATerm\nWHERE PersonID = ";
constexpr std::string_view kScoreStatement =
    "SELECT VRegScore.SubjectID, VRegScore.PersonID, "
    "VRegScore.GradeName,SumSB,SumSM,SumSA,SumSF,SumFSB,SumFSM,SumFSA,SumFSF\n"
    "FROM VRegScore INNER JOIN RegMSubject ON VRegScore.SubjectID = RegMSubject.SubjectID\n"
    "WHERE VRegScore.PersonID = ";
constexpr std::string_view kScoreStatementEnd =
    "\nORDER BY RegMSubject.SubjectTypeID,RegMSubject.SubjectGroupID, RegMSubject.ReportSubjectCode";
constexpr std::string_view kRegradeStatement =
    "SELECT RegTTranscript.ReGradeID, RegTTranscript.SGradeID, RegBGradeR.GradeName AS GradeNameR, "
    "RegBGradeS.GradeName AS GradeNameS\n"
    "FROM RegBGrade AS RegBGradeR INNER JOIN (RegBGrade AS RegBGradeS INNER JOIN RegTTranscript ON "
    "RegBGradeS.GradeID = RegTTranscript.SGradeID) ON RegBGradeR.GradeID = RegTTranscript.ReGradeID\n"
    "WHERE RegTTranscript.PersonID = ";

}  // namespace

void GroupGpaStatement(std::string& sql, std::string_view curriculumId, std::string_view personId) {
  sql.assign("SELECT * FROM VRegGPASubjectGroup WHERE CurriculumID = ")
      .append(curriculumId)
      .append(" AND PersonID = ")
      .append(personId);
}

void TermStatement(std::string& sql, std::string_view curriculumId, std::string_view personId) {
  sql.assign(kTermStatement).append(curriculumId).append(" AND PersonID = ").append(personId);
  sql.append(kTermStatementEnd);
}

void TermGpaStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                      std::string_view termId) {
  sql.assign(kTermGpaStatement).append(personId).append(" AND AcademicYear = ").append(termYear);
  sql.append(" AND TermID = ").append(termId);
}

void ScoreStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                    std::string_view termId) {
  sql.assign(kScoreStatement).append(personId).append(" AND VRegScore.AcademicYear = ").append(termYear);
  sql.append(" AND VRegScore.TermID = ").append(termId).append(kScoreStatementEnd);
}

void RegradeStatement(std::string& sql, std::string_view personId, std::string_view subjectId) {
  sql.assign(kRegradeStatement).append(personId);
  sql.append(" AND RegTTranscript.SubjectID = ").append(subjectId);
}

}  // namespace marksend
