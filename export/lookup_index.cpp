#include "export/lookup_index.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/error.h"

namespace marksend {

namespace {

constexpr std::uint64_t PowerOfTen(size_t digits) { return digits == 0 ? 1 : 10 * PowerOfTen(digits - 1); }
constexpr std::uint64_t kOffsetLimit = PowerOfTen(kLookupOffsetDigits);
constexpr std::uint64_t kLengthLimit = PowerOfTen(kLookupLengthDigits);
static_assert(kLookupRecordBytes == 40, "the grade viewer's INDEX_RECORD_BYTES");

}  // namespace

std::vector<std::string> LookupIndexLines(const std::vector<StdRange>& ranges,
                                          const DocumentIdentity& results, std::uint64_t catalogueSize,
                                          std::uint64_t catalogueDigest) {
  std::vector<const StdRange*> sorted;
  sorted.reserve(ranges.size());
  for (const auto& range : ranges) {
    if (range.offset >= kOffsetLimit || range.length >= kLengthLimit)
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
    std::snprintf(buffer, sizeof buffer, "%s %0*" PRIu64 " %0*" PRIu64, range->hash.c_str(),
                  static_cast<int>(kLookupOffsetDigits), range->offset, static_cast<int>(kLookupLengthDigits),
                  range->length);
    lines.emplace_back(buffer);
  }
  return lines;
}

}  // namespace marksend
