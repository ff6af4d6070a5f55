// FTPS data connections that resume the control connection's TLS session,
// as vsftpd and ProFTPD require by default (they refuse any other, 522 or
// 425). libcurl 7.88 offers each data connection the session it cached last;
// but when it frees a data connection without a TLS close (after every
// upload), OpenSSL marks the session that connection used unfit to resume,
// and that is the very session libcurl keeps offering, so the next data
// connection starts a new one. Here each handshake gets a copy of the
// session libcurl offers, and only the copy is spent. Where libcurl's TLS is
// not OpenSSL's (Schannel, in the Windows build) nothing changes.
// Thread rule: the thread that owns the handle.
#pragma once

#include <curl/curl.h>

namespace marksend {

// Sets the option on easy that makes its TLS handshakes resume copies.
void ResumeTlsSessionsByCopy(CURL* easy);

}  // namespace marksend
