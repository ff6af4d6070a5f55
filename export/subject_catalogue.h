// The subject catalogue document, "subjectxml.xml": one Sub element for each
// subject a student of the year has a transcript row for, with its code,
// cleaned name and credits (or hours, for the older curriculum).
// Thread rule: the export worker's thread.
#pragma once

#include <string>
#include <vector>

#include "db/query.h"
#include "export/export_host.h"

namespace marksend {

struct SubjectCatalogue {
  std::vector<std::string> lines;  // the whole document, one entry a line
  int subjects = 0;
};

// Reads the catalogue of year (a year the caller has checked) through query,
// which is closed again afterwards. Throws ExportStopped when host asks the
// run to stop, and the database's own error when a statement fails.
SubjectCatalogue ReadSubjectCatalogue(const ExportHost& host, db::Query& query, const std::string& year);

}  // namespace marksend
