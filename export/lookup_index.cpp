#include "export/lookup_index.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/error.h"

namespace marksend {

std::vector<std::string> LookupIndexLines(const std::vector<StdRange>& ranges,
                                          const DocumentIdentity& results, std::uint64_t catalogueSize,
                                          std::uint64_t catalogueDigest) {
  std::vector<const StdRange*> sorted;
  sorted.reserve(ranges.size());
  for (const auto& range : ranges) {
    if (range.offset > 999999999999ULL || range.length > 99999999ULL)
      throw Error("The results document is too large for the look-up index.");
    sorted.push_back(&range);
  }
  // Stable: a code's elements stay in document order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const StdRange* a, const StdRange* b) { return a->hash < b->hash; });

  std::vector<std::string> lines;
  lines.reserve(sorted.size() + 1);
  char buffer[160];
  std::snprintf(buffer, sizeof buffer,
                "MARKSEND-INDEX 1 %" PRIu64 " %" PRId64 " %" PRId64 " %" PRIu64 " %016" PRIx64 " %zu",
                results.size, results.mtime, results.inode, catalogueSize, catalogueDigest, sorted.size());
  lines.emplace_back(buffer);
  for (const StdRange* range : sorted) {
    std::snprintf(buffer, sizeof buffer, "%s %012" PRIu64 " %08" PRIu64, range->hash.c_str(), range->offset,
                  range->length);
    lines.emplace_back(buffer);
  }
  return lines;
}

}  // namespace marksend
