// --check-url: asks the web server that serves the site for the files that
// must never be handed out (the two documents, the look-up index, a
// temporary file's name) and tells which of them it serves. A server that
// ignores the exported .htaccess (Apache's AllowOverride None) shows here.
// Thread rule: the main thread only.
#pragma once

#include <string>
#include <vector>

#include "publish/http_probe.h"

namespace marksend::cli {

// Requests each private file once (redirects followed, bounded in time).
std::vector<UrlProbe> ProbeSite(const std::string& siteUrl);

// Prints one line per probe and a verdict; 0 when every file was refused,
// 1 when one was served, not refused or answered with a server error, 2
// when the server did not answer.
int ReportProbes(const std::vector<UrlProbe>& probes);

}  // namespace marksend::cli
