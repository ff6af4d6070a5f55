// The files of the exported site by name, and when each goes into place: the
// rules and pages first, then the documents with the index that names them,
// so that a page never reads a document its rules do not yet guard. Pure;
// thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "publish/site_publisher.h"

namespace marksend {

inline constexpr const char* kCatalogueName = "subjectxml.xml";
inline constexpr const char* kResultsName = "tev10xml.xml";
inline constexpr const char* kInputPageName = "input.php";
inline constexpr const char* kGradeViewerPageName = "gradeviewer.php";
inline constexpr const char* kRulesName = ".htaccess";
// Starts with ".ht": refused by web servers whatever else their rules say.
inline constexpr const char* kLookupIndexName = ".htmarksend-index";
// What the grade viewer writes to count wrong guesses, and the secret it
// keys the count and its device cookies with; private files too.
inline constexpr const char* kGuessCountSlotsName = ".htmarksend-count/.htslots";
inline constexpr const char* kSiteSecretName = ".htmarksend-secret";

// Every file an export writes, in the order it writes them.
inline const std::vector<std::string>& SiteFileNames() {
  static const std::vector<std::string> names{kCatalogueName,       kResultsName, kInputPageName,
                                              kGradeViewerPageName, kRulesName,   kLookupIndexName};
  return names;
}

// The two documents that hold the school's data.
inline bool IsGradeDocument(std::string_view name) { return name == kCatalogueName || name == kResultsName; }

inline SitePublisher::Order SiteFileOrder(std::string_view name) {
  return IsGradeDocument(name) || name == kLookupIndexName ? SitePublisher::Order::Last
                                                           : SitePublisher::Order::First;
}

}  // namespace marksend
