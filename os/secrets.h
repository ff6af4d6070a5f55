// Keeping a secret (a password, a key's passphrase) from what the system may
// copy elsewhere: core dumps and other processes' reading of this one's
// memory, the memory it leaves behind, and a private key file that others
// can read. One file per system: posix/secrets.cpp, windows/secrets.cpp.
// Thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace marksend {

// While at least one object lives, the process writes no core dump and (on
// Linux) is not dumpable: no other process of its user may read its memory.
// When the last one goes, both are as they were before the first.
class SecretsHeld {
 public:
  SecretsHeld();
  ~SecretsHeld();
  SecretsHeld(const SecretsHeld&);
  SecretsHeld& operator=(const SecretsHeld&) { return *this; }
};

// Overwrites size bytes at data with zeros, in a way the compiler keeps.
void WipeMemory(void* data, std::size_t size);

// The permission bits of file when it is this user's own and others than
// its owner may read or write it, which OpenSSH's client refuses for a
// private key; nullopt when it is private, missing, or the system keeps no
// such bits (Windows).
std::optional<unsigned> PermissionsOpenToOthers(const std::filesystem::path& file);

}  // namespace marksend
