#include "os/secrets.h"

#include <windows.h>

namespace marksend {

// Windows writes no core dump of its own accord, and lets only processes
// with the right to debug this one read its memory.
SecretsHeld::SecretsHeld() = default;

SecretsHeld::SecretsHeld(const SecretsHeld&) {}

SecretsHeld::~SecretsHeld() = default;

void WipeMemory(void* data, std::size_t size) { SecureZeroMemory(data, size); }

// A key file's access is a matter of its access control list there, which
// OpenSSH for Windows checks; the tool leaves that to the system.
std::optional<unsigned> PermissionsOpenToOthers(const std::filesystem::path&) { return std::nullopt; }

}  // namespace marksend
