#include "export/student_ranges.h"

#include "base/error.h"
#include "export/lookup_key.h"
#include "export/xml_text.h"

namespace marksend {

void StudentRanges::Begin(std::string_view escapedCode, std::uint64_t offset) {
  ranges_.push_back({LookupHash(ReadBackXmlText(escapedCode)), offset, 0});
}

void StudentRanges::End(std::uint64_t offset) {
  if (ranges_.empty() || offset < ranges_.back().offset) throw Error("A Std element ended before it began.");
  ranges_.back().length = offset - ranges_.back().offset;
}

}  // namespace marksend
