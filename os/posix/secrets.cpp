#include "os/secrets.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace marksend {

namespace {

std::mutex heldMutex;
// Guarded by heldMutex: how many objects live, and the state before the first.
int holders = 0;
int wasDumpable = 1;
rlimit coreBefore{};

void Hold() {
  const std::lock_guard lock(heldMutex);
  if (holders++ > 0) return;
  wasDumpable = prctl(PR_GET_DUMPABLE);
  if (getrlimit(RLIMIT_CORE, &coreBefore) == 0) {
    rlimit none = coreBefore;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  prctl(PR_SET_DUMPABLE, 0);
}

void LetGo() {
  const std::lock_guard lock(heldMutex);
  if (--holders > 0) return;
  if (wasDumpable > 0) prctl(PR_SET_DUMPABLE, wasDumpable);
  setrlimit(RLIMIT_CORE, &coreBefore);
}

}  // namespace

SecretsHeld::SecretsHeld() { Hold(); }

SecretsHeld::SecretsHeld(const SecretsHeld&) { Hold(); }

SecretsHeld::~SecretsHeld() { LetGo(); }

void WipeMemory(void* data, std::size_t size) { explicit_bzero(data, size); }

std::optional<unsigned> PermissionsOpenToOthers(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) == 0)
    return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 0777);
}

}  // namespace marksend
