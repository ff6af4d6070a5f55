// Asks a web server for files by name and keeps only how it answered: the
// final status, or why no answer came. For telling whether a server hands
// out files it should refuse. Thread rule: any thread; the web client is
// started once, on the first call.
#pragma once

#include <string>
#include <vector>

namespace marksend {

struct UrlProbe {
  std::string name;      // the file asked for
  std::string url;       // as requested
  long status = 0;       // the final HTTP status; 0 when no answer came
  std::string error;     // why no answer came
  bool refused = false;  // 401 or 403: the server will not hand it out
};

// The folder address the files are asked for under: siteUrl itself when it
// ends with "/", else its folder when its last part names a file, else
// siteUrl with "/" added.
std::string SiteFolderUrl(const std::string& siteUrl);

// Requests each of names once in siteUrl's folder (redirects followed,
// bounded in time). Throws Error when this build has no web client.
std::vector<UrlProbe> ProbeUrls(const std::string& siteUrl, const std::vector<std::string>& names);

}  // namespace marksend
