#include <openssl/ssl.h>

#include "publish/tls_session_reuse.h"

namespace marksend {

namespace {

// At the start of a handshake, before its first message is built from the
// session set on it.
void ResumeACopy(const SSL* ssl, int where, int) {
  if ((where & SSL_CB_HANDSHAKE_START) == 0) return;
  SSL* connection = const_cast<SSL*>(ssl);
  SSL_SESSION* offered = SSL_get_session(connection);
  if (offered == nullptr || SSL_SESSION_is_resumable(offered) == 0) return;
  SSL_SESSION* copy = SSL_SESSION_dup(offered);
  if (copy == nullptr) return;  // the offered session is used as it is
  SSL_set_session(connection, copy);
  SSL_SESSION_free(copy);  // the connection holds its own reference
}

CURLcode OnTlsContext(CURL*, void* context, void*) {
  SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(context), ResumeACopy);
  return CURLE_OK;
}

}  // namespace

void ResumeTlsSessionsByCopy(CURL* easy) {
  // Refused (and so without effect) when libcurl's TLS is another library's.
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnTlsContext);
}

}  // namespace marksend
