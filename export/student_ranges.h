// Where each student's Std element lies in the results document, recorded
// while the export writes it: the element's first byte and its length, with
// the student code as the page will read it. Thread rule: one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marksend {

struct StudentRange {
  std::string hash;  // LookupHash of the code
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

class StudentRanges {
 public:
  // A Std element starts at offset; code is its Co text as written (escaped).
  void Begin(std::string_view escapedCode, std::uint64_t offset);
  // The element that began last ends just before offset.
  void End(std::uint64_t offset);

  // In document order.
  const std::vector<StudentRange>& Ranges() const { return ranges_; }

 private:
  std::vector<StudentRange> ranges_;
};

}  // namespace marksend
