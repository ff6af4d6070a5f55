#include "publish/tls_session_reuse.h"

namespace marksend {

// Schannel resumes a data connection's session from the credentials libcurl
// keeps for the host; nothing to add.
void ResumeTlsSessionsByCopy(CURL*) {}

}  // namespace marksend
