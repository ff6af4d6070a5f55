#include "export/subject_catalogue.h"

#include <utility>

#include "export/export_statements.h"
#include "export/export_stopped.h"
#include "export/subject_name.h"
#include "export/xml_text.h"

namespace marksend {

SubjectCatalogue ReadSubjectCatalogue(const ExportHost& host, db::Query& query, const std::string& year) {
  SubjectCatalogue catalogue;
  catalogue.lines = {R"(<?xml version="1.0" encoding="utf-8"?>)", "<Subs>"};

  query.SetStatement(SubjectCatalogueStatement(year));
  query.Open();
  query.First();
  while (!query.Eof()) {
    CheckStop(host);
    const std::string name = CleanSubjectName(query.FieldByName("SubjectName").AsString());
    const std::string id = query.FieldByName("SubjectID").AsString();
    const std::string code = query.FieldByName("ReportSubjectCode").AsString();
    // A curriculum numbered above 1 counts credits; the others, hours.
    const char* amount = query.FieldByName("CurriculumID").AsInteger() > 1 ? "Credits" : "SubjectHours";
    std::string line = "<Sub><I>";
    AppendXmlText(line, id);
    line += "</I><C>";
    AppendXmlText(line, code);
    line += "</C><N>";
    AppendXmlText(line, name);
    line += "</N><R>";
    AppendXmlText(line, query.FieldByName(amount).AsString());
    line += "</R></Sub>";
    catalogue.lines.push_back(std::move(line));
    ++catalogue.subjects;
    query.Next();
  }
  catalogue.lines.emplace_back("</Subs>");
  query.Close();
  return catalogue;
}

}  // namespace marksend
