#include "publish/http_probe.h"

#include <memory>

#include "base/error.h"

#ifdef MARKSEND_HAVE_CURL
#include <curl/curl.h>
#endif

namespace marksend {

namespace {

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

std::vector<UrlProbe> ProbeUrls(const std::string& siteUrl, const std::vector<std::string>& names) {
#ifdef MARKSEND_HAVE_CURL
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw Error("The web client could not be started.");
  const std::string folder = SiteFolderUrl(siteUrl);
  std::vector<UrlProbe> probes;
  for (const auto& name : names) probes.push_back(Probe(folder, name));
  return probes;
#else
  (void)siteUrl;
  (void)names;
  throw Error("This build of marksend-export cannot request web addresses.");
#endif
}

}  // namespace marksend
