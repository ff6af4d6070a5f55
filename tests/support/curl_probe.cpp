// marksend-curl-probe URL [CA-FILE]: fetches URL with libcurl, verifying the
// server's certificate and host name (against CA-FILE when given, else the
// system's trust), and prints "status N" (exit 0) or libcurl's message
// (exit 1); 2 for wrong arguments. The tests run its Windows build under Wine
// to show that the statically linked libcurl verifies TLS there through
// Schannel as the Linux build does through OpenSSL.
#include <curl/curl.h>

#include <iostream>
#include <memory>

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: marksend-curl-probe URL [CA-FILE]\n";
    return 2;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return 1;
  char message[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, argv[1]);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  if (argc == 3) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, argv[2]);
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    std::cout << "error " << rc << ": " << (message[0] ? message : curl_easy_strerror(rc)) << "\n";
    return 1;
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  std::cout << "status " << status << "\n";
  return 0;
}
