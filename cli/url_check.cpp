#include "cli/url_check.h"

#include <iostream>

#include "export/site_files.h"
#include "publish/temporary_names.h"

namespace marksend::cli {

namespace {

// The site's private files. A temporary file's, the guess count's or the
// secret's name need not exist: a server that applies the rules refuses the
// name before it looks for the file.
std::vector<std::string> PrivateFiles() {
  return {kResultsName,         kCatalogueName, kLookupIndexName, TemporaryNameFor(kResultsName),
          kGuessCountSlotsName, kSiteSecretName};
}

}  // namespace

std::vector<UrlProbe> ProbeSite(const std::string& siteUrl) { return ProbeUrls(siteUrl, PrivateFiles()); }

int ReportProbes(const std::vector<UrlProbe>& probes) {
  int served = 0;
  int failing = 0;  // answered with a server error
  int unanswered = 0;
  for (const auto& p : probes) {
    std::cout << p.url << ": ";
    if (!p.error.empty()) {
      std::cout << "no answer (" << p.error << ")\n";
      ++unanswered;
    } else if (p.refused) {
      std::cout << "refused (" << p.status << "), as it should be\n";
    } else if (p.status >= 200 && p.status < 300) {
      std::cout << "SERVED (" << p.status << ")"
                << (IsGradeDocument(p.name) ? ": anyone can download every student's grades and birth date\n"
                                            : ": the server hands out the tool's private files\n");
      ++served;
    } else if (p.status == 404 && IsGradeDocument(p.name)) {
      std::cout << "not found (404): is this the address of the exported site?\n";
      ++served;
    } else if (p.status >= 500) {
      std::cout << "server error (" << p.status << "), not a refusal\n";
      ++failing;
    } else {
      std::cout << "not refused (" << p.status << "): a file of that name would be served\n";
      ++served;
    }
  }
  if (served > 0) {
    std::cout << "The server does not refuse the site's private files: it ignores the exported .htaccess "
                 "(Apache needs AllowOverride All or AuthConfig for the folder) or needs rules of its own "
                 "(nginx, IIS: see docs/hosting.md).\n";
    return 1;
  }
  if (failing > 0) {
    // Apache answers 500 for a whole folder whose .htaccess holds a directive
    // that AllowOverride does not allow there (FileInfo only, say).
    std::cout << "The server answers with an error instead of refusing: it reads the exported .htaccess but "
                 "may not apply its rules, and then every page of the folder fails too (Apache needs "
                 "AllowOverride All or AuthConfig for the folder; see its error log).\n";
    return 1;
  }
  if (unanswered > 0) return 2;
  std::cout << "Every private file of the site is refused.\n";
  return 0;
}

}  // namespace marksend::cli
