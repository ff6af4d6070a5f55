#include "export/student_results.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "base/error.h"
#include "export/export_statements.h"
#include "export/export_stopped.h"
#include "export/statement_value.h"
#include "export/student_prefetch.h"
#include "export/xml_text.h"
#include "formats/codepage874.h"
#include "formats/date_format.h"
#include "formats/number_format.h"
#include "formats/text_layout.h"

namespace marksend {

namespace {

void Append(std::string& line, const db::Query& q, const char* column) {
  AppendXmlText(line, q.FieldByName(column).AsString());
}

// A value spliced into a later statement: its text, which must be a number.
std::string Spliced(const db::Query& q, const char* column) {
  std::string text = q.FieldByName(column).AsString();
  RequirePlainNumber(text, column);
  return text;
}

constexpr std::uint64_t kByteOrderMarkBytes = kUtf8ByteOrderMark.size();
constexpr std::string_view kStdStart = "<Std><Psn><Co>";

}  // namespace

StudentResultsWriter::StudentResultsWriter(ExportHost& host, db::Connection& connection,
                                           const Queries& queries)
    : host_(host), connection_(connection), queries_(queries) {}

void StudentResultsWriter::Run(db::Query& query) {
  // One statement text, its lines already joined as Query::Open would join them.
  std::vector<std::string> lines;
  lines.emplace_back(sql_);
  query.SetStatement(std::move(lines));
  if (db::ResultSet fetched; prefetch_ && prefetch_->Take(sql_, fetched))
    query.Open(std::move(fetched));
  else
    query.Open();
  query.First();
}

void StudentResultsWriter::Write(const std::string& year) {
  lines_.Add(R"(<?xml version="1.0" encoding="utf-8"?>)");
  lines_.Add("<Stds>");
  db::Query& students = queries_.students;
  students.SetStatement(StudentStatement(year));
  students.Open();
  host_.SetProgressMax(students.RecordCount());
  db::Session& session = connection_.OpenSession();
  if (session.BatchesStatements())
    prefetch_ = std::make_unique<StudentPrefetch>(session, StudentsAhead(), host_);
  students.First();
  while (!students.Eof()) {
    CheckStop(host_);
    if (prefetch_) prefetch_->Before(static_cast<size_t>(students_), lines_.Bytes());
    host_.SetProgressPosition(++students_);
    WriteStudent();
    students.Next();
  }
  prefetch_.reset();
  lines_.Add("</Stds>");
  queries_.groupGpa.Close();
  students.Close();
  queries_.regrade.Close();
}

std::vector<StudentPrefetch::Student> StudentResultsWriter::StudentsAhead() {
  std::vector<StudentPrefetch::Student> ahead;
  db::Query& students = queries_.students;
  try {
    for (students.First(); !students.Eof(); students.Next())
      ahead.push_back(
          {students.FieldByName("CurriculumID").AsString(), students.FieldByName("PersonID").AsString()});
  } catch (const Error&) {
    ahead.clear();  // the writer reports the missing column at the first student
  }
  return ahead;
}

void StudentResultsWriter::WriteStudent() {
  const db::Query& students = queries_.students;
  line_ = kStdStart;
  Append(line_, students, "PersonCode");
  ranges_.Begin(std::string_view(line_).substr(kStdStart.size()), kByteOrderMarkBytes + lines_.Bytes());
  line_ += "</Co><Na>";
  Append(line_, students, "StudentName");
  line_ += "</Na><BD>";
  line_ += BuddhistBirthDateText(students.FieldByName("BirthDate").AsDate());
  line_ += "</BD><CR>";
  Append(line_, students, "ClassName");
  line_ += "</CR>";
  lines_.Add(line_);

  const std::string curriculumId = Spliced(students, "CurriculumID");
  const std::string personId = Spliced(students, "PersonID");
  WriteAverages(curriculumId, personId);

  db::Query& terms = queries_.terms;
  TermStatement(sql_, curriculumId, personId);
  Run(terms);
  while (!terms.Eof()) {
    CheckStop(host_);
    WriteTerm(personId);
    terms.Next();
  }
  lines_.Add("</Trs></Std>");
  ranges_.End(kByteOrderMarkBytes + lines_.Bytes() - kLineEnd.size());  // before the line break
}

void StudentResultsWriter::WriteAverages(const std::string& curriculumId, const std::string& personId) {
  db::Query& groups = queries_.groupGpa;
  GroupGpaStatement(sql_, curriculumId, personId);
  Run(groups);
  // Each element holds the column beside it.
  static constexpr std::pair<const char*, const char*> kAverages[] = {
      {"Th", "ThaiGPA"}, {"Ma", "MathGPA"}, {"Sc", "ScienceGPA"}, {"So", "SocialGPA"}, {"He", "HealthGPA"},
      {"Ar", "ArtGPA"},  {"Jo", "JobGPA"},  {"En", "EngGPA"},     {"GP", "GPA"}};
  line_.clear();
  for (const auto& [element, column] : kAverages) {
    line_.append("<").append(element).append(">");
    Append(line_, groups, column);
    line_.append("</").append(element).append(">");
  }
  line_ += "</Psn><Trs>";
  lines_.Add(line_);
}

void StudentResultsWriter::WriteTerm(const std::string& personId) {
  const db::Query& terms = queries_.terms;
  // A term numbered 0 has no name; the page heads its column with hours.
  const std::string termText = terms.FieldByName("TermID").AsInteger() == 0
                                   ? std::string()
                                   : cp874::RoundTrip(terms.FieldByName("TermName").AsString());
  const std::string termYear = Spliced(terms, "AcademicYear");
  const std::string termId = Spliced(terms, "TermID");
  line_ = "<Tr><Se><Yr>";
  AppendXmlText(line_, termYear);
  line_ += "</Yr><Tm>";
  AppendXmlText(line_, termText);
  line_ += "</Tm>";
  lines_.Add(line_);

  db::Query& termGpa = queries_.termGpa;
  TermGpaStatement(sql_, personId, termYear, termId);
  Run(termGpa);
  line_ = "<GA>";
  Append(line_, termGpa, "GPA");
  line_ += "</GA></Se><Ss>";
  lines_.Add(line_);

  db::Query& scores = queries_.scores;
  ScoreStatement(sql_, personId, termYear, termId);
  Run(scores);
  while (!scores.Eof()) {
    CheckStop(host_);
    host_.SetRowCounter(++scoreRows_);
    WriteScoreRow();
    scores.Next();
  }
  lines_.Add("</Ss></Tr>");
}

std::string StudentResultsWriter::ShownGrade(const std::string& gradeText) {
  const db::Query& scores = queries_.scores;
  db::Query& regrade = queries_.regrade;
  const std::string personId = Spliced(scores, "PersonID");
  RegradeStatement(sql_, personId, Spliced(scores, "SubjectID"));
  Run(regrade);
  if (regrade.RecordCount() == 0) return gradeText;
  if (regrade.FieldByName("ReGradeID").AsInteger() != 0)
    return cp874::RoundTrip(regrade.FieldByName("GradeNameR").AsString());
  if (regrade.FieldByName("SGradeID").AsInteger() != 0)
    return cp874::RoundTrip(regrade.FieldByName("GradeNameS").AsString());
  return gradeText;
}

void StudentResultsWriter::WriteScoreRow() {
  const db::Query& scores = queries_.scores;
  const std::string gradeText = ShownGrade(cp874::RoundTrip(scores.FieldByName("GradeName").AsString()));

  const double sb = scores.FieldByName("SumSB").AsFloat();
  const double sm = scores.FieldByName("SumSM").AsFloat();
  const double sa = scores.FieldByName("SumSA").AsFloat();
  const double sf = scores.FieldByName("SumSF").AsFloat();
  const double fsb = scores.FieldByName("SumFSB").AsFloat();
  const double fsm = scores.FieldByName("SumFSM").AsFloat();
  const double fsa = scores.FieldByName("SumFSA").AsFloat();
  const double fsf = scores.FieldByName("SumFSF").AsFloat();
  const double fullTotal = fsb + fsm + fsa + fsf;

  line_ = "<S><C>";
  Append(line_, scores, "SubjectID");
  line_ += "</C><G>";
  AppendXmlText(line_, gradeText);
  if (fullTotal > 0) {
    line_ += "</G><B>" + FormatOneDecimal(sb) + "/" + FormatWhole(fsb);
    line_ += "</B><M>" + FormatWhole(sm) + "/" + FormatWhole(fsm);
    line_ += "</M><A>" + FormatOneDecimal(sa) + "/" + FormatWhole(fsa);
    line_ += "</A><F>" + FormatWhole(sf) + "/" + FormatWhole(fsf);
    line_ += "</F><T>" + FormatWhole(sb + sm + sa + sf) + "/" + FormatWhole(fullTotal);
    line_ += "</T></S>";
  } else {
    line_ += "</G><B>-</B><M>-</M><A>-</A><F>-</F><T>-</T></S>";
  }
  lines_.Add(line_);
}

}  // namespace marksend
