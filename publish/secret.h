// A password, or a key's passphrase, held no longer than it is needed:
// while any copy lives the process writes no core dump and is not dumpable
// (os/secrets.h), and each copy's bytes are wiped when it goes or changes.
// Thread rule: a value; copies are independent.
#pragma once

#include <optional>
#include <string>

#include "os/secrets.h"

namespace marksend {

class Secret {
 public:
  Secret() = default;
  // Not explicit: a password is set as the text it is.
  Secret(std::string text);
  Secret(const char* text) : Secret(std::string(text)) {}
  Secret(const Secret& other) : Secret(other.text_) {}
  Secret& operator=(const Secret& other);
  ~Secret() { Wipe(); }

  const std::string& Text() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }

 private:
  void Wipe();

  std::string text_;
  std::optional<SecretsHeld> held_;
};

}  // namespace marksend
