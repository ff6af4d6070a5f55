#include "publish/secret.h"

namespace marksend {

Secret::Secret(std::string text) : text_(std::move(text)) {
  if (!text_.empty()) held_.emplace();
}

Secret& Secret::operator=(const Secret& other) {
  if (this == &other) return *this;
  Wipe();
  // Room enough first, so that no copy is left behind by a growing buffer.
  text_.reserve(other.text_.size());
  text_.assign(other.text_);
  if (!text_.empty()) held_.emplace();
  return *this;
}

void Secret::Wipe() {
  WipeMemory(text_.data(), text_.capacity());
  text_.clear();
  held_.reset();
}

}  // namespace marksend
