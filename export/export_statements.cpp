#include "export/export_statements.h"

#include <initializer_list>
#include <utility>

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

// Writes the pieces to sql in one allocation: a batch's statements are held
// together, and appends would leave each with up to twice its length.
void Assign(std::string& sql, std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  sql.clear();
  sql.reserve(size);
  for (const std::string_view piece : pieces) sql.append(piece);
}

}  // namespace

std::vector<std::string> SubjectCatalogueStatement(std::string_view year) {
  std::string where = "\t  WHERE ClassRoom.AcademicYear = ";
  where.append(year);
  return {
      "SELECT SubjectID, ReportSubjectCode, SubjectName, Credits, SubjectHours, CurriculumID FROM "
      "RegMSubject",
      "WHERE SubjectID IN (SELECT TTranscript.SubjectID",
      "\t  FROM (RegBClass INNER JOIN RegTClassRoom AS ClassRoom ON RegBClass.ClassID = ClassRoom.ClassID) "
      "INNER JOIN ((RegTClassRoom AS TClassRoom INNER JOIN RegTTranscript AS TTranscript ON "
      "(TClassRoom.AcademicYear = TTranscript.AcademicYear) AND (TClassRoom.PersonID = "
      "TTranscript.PersonID)) "
      "INNER JOIN RegBClass AS TClass ON TClassRoom.ClassID = TClass.ClassID) ON (ClassRoom.PersonID = "
      "TClassRoom.PersonID) AND (RegBClass.CurriculumID = TClass.CurriculumID)",
      std::move(where),
      "\t  GROUP BY TTranscript.SubjectID);",
  };
}

std::vector<std::string> StudentStatement(std::string_view year) {
  std::string where = "WHERE RegTClassRoom.AcademicYear = ";
  where.append(year);
  return {
      "SELECT ComMPerson.PersonID, ComMPerson.PersonCode, ComMPerson.BirthDate, ComBPrefix.PrefixName + "
      "ComMPerson.FirstName + '   ' + ComMPerson.LastName As StudentName, RegBClass.ClassName, "
      "RegBClass.CurriculumID",
      "FROM  ((ComMPerson INNER JOIN ComBPrefix ON ComMPerson.PrefixID = ComBPrefix.PrefixID)",
      "      INNER JOIN RegTClassRoom ON ComMPerson.PersonID = RegTClassRoom.PersonID)",
      "      INNER JOIN RegBClass ON RegTClassRoom.ClassID = RegBClass.ClassID",
      std::move(where),
  };
}

void GroupGpaStatement(std::string& sql, std::string_view curriculumId, std::string_view personId) {
  Assign(sql, {"SELECT * FROM VRegGPASubjectGroup WHERE CurriculumID = ", curriculumId,
               " AND PersonID = ", personId});
}

void TermStatement(std::string& sql, std::string_view curriculumId, std::string_view personId) {
  Assign(sql, {kTermStatement, curriculumId, " AND PersonID = ", personId, kTermStatementEnd});
}

void TermGpaStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                      std::string_view termId) {
  Assign(sql, {kTermGpaStatement, personId, " AND AcademicYear = ", termYear, " AND TermID = ", termId});
}

void ScoreStatement(std::string& sql, std::string_view personId, std::string_view termYear,
                    std::string_view termId) {
  Assign(sql, {kScoreStatement, personId, " AND VRegScore.AcademicYear = ", termYear,
               " AND VRegScore.TermID = ", termId, kScoreStatementEnd});
}

void RegradeStatement(std::string& sql, std::string_view personId, std::string_view subjectId) {
  Assign(sql, {kRegradeStatement, personId, " AND RegTTranscript.SubjectID = ", subjectId});
}

}  // namespace marksend
