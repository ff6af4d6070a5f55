// The order in which a run renames the site's files into place, as the
// tests expect it (written out here, not taken from the code under test):
// the rules and pages first, the documents and the index that names them last.
#pragma once

#include <string>
#include <vector>

namespace marksend::test {

inline const std::vector<std::string> kPublishOrder{".htaccess",      "input.php",    "gradeviewer.php",
                                                    "subjectxml.xml", "tev10xml.xml", ".htmarksend-index"};

}  // namespace marksend::test
