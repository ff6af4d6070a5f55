#include "cli/url_check.h"

#include <iostream>
#include <memory>

#include "base/error.h"
#include "export/site_files.h"
#include "publish/site_publisher.h"

#ifdef MARKSEND_HAVE_CURL
#include <curl/curl.h>
#endif

namespace marksend::cli {

namespace {

// The site's private files. A temporary file's or the guess count's name need
// not exist: a server that applies the rules refuses the name before it looks
// for the file.
std::vector<std::string> PrivateFiles() {
  return {kResultsName, kCatalogueName, kLookupIndexName, SitePublisher::TemporaryNameFor(kResultsName),
          kGuessCountSlotsName};
}

#ifdef MARKSEND_HAVE_CURL

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// The body is not wanted, only the status: read and dropped.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

UrlProbe Probe(const std::string& folderUrl, const std::string& name) {
  UrlProbe probe;
  probe.name = name;
  probe.url = folderUrl + name;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw Error("The web client could not be started.");
  char message[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, probe.url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    probe.error = message[0] ? message : curl_easy_strerror(rc);
    return probe;
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &probe.status);
  probe.refused = probe.status == 401 || probe.status == 403;
  return probe;
}

#endif

}  // namespace

std::string SiteFolderUrl(const std::string& siteUrl) {
  const size_t scheme = siteUrl.find("://");
  const size_t pathStart = siteUrl.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  std::string url = siteUrl.substr(0, siteUrl.find_first_of("?#"));
  if (pathStart == std::string::npos || pathStart >= url.size()) return url + "/";
  if (url.back() == '/') return url;
  const size_t last = url.rfind('/');
  if (last >= pathStart && url.find('.', last) != std::string::npos) return url.substr(0, last + 1);
  return url + "/";
}

std::vector<UrlProbe> ProbeSite(const std::string& siteUrl) {
#ifdef MARKSEND_HAVE_CURL
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw Error("The web client could not be started.");
  const std::string folder = SiteFolderUrl(siteUrl);
  std::vector<UrlProbe> probes;
  for (const auto& name : PrivateFiles()) probes.push_back(Probe(folder, name));
  return probes;
#else
  (void)siteUrl;
  throw Error("This build of marksend-export cannot request web addresses.");
#endif
}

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
                 "(see the README).\n";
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
