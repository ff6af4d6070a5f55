#include "export/lookup_index.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "base/error.h"

namespace marksend {

namespace {

constexpr std::uint64_t PowerOfTen(size_t digits) { return digits == 0 ? 1 : 10 * PowerOfTen(digits - 1); }
constexpr std::uint64_t kOffsetLimit = PowerOfTen(kLookupOffsetDigits);
constexpr std::uint64_t kLengthLimit = PowerOfTen(kLookupLengthDigits);
static_assert(kLookupRecordBytes == 40, "the grade viewer's INDEX_RECORD_BYTES");

constexpr std::string_view kHeaderStart = "MARKSEND-INDEX 1 ";

std::string Header(const DocumentIdentity& results, std::uint64_t catalogueSize,
                   std::uint64_t catalogueDigest, size_t records) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 " %" PRId64 " %" PRId64 " %" PRIu64 " %016" PRIx64 " %zu",
                std::string(kHeaderStart).c_str(), results.size, results.mtime, results.inode, catalogueSize,
                catalogueDigest, records);
  return buffer;
}

}  // namespace

std::vector<std::string> LookupIndexLines(const std::vector<StudentRange>& ranges,
                                          const DocumentIdentity& results, std::uint64_t catalogueSize,
                                          std::uint64_t catalogueDigest) {
  std::vector<const StudentRange*> sorted;
  sorted.reserve(ranges.size());
  for (const auto& range : ranges) {
    if (range.offset >= kOffsetLimit || range.length >= kLengthLimit)
      throw Error("The results document is too large for the look-up index.");
    sorted.push_back(&range);
  }
  // Stable: a code's elements stay in document order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const StudentRange* a, const StudentRange* b) { return a->hash < b->hash; });

  std::vector<std::string> lines;
  lines.reserve(sorted.size() + 1);
  lines.push_back(Header(results, catalogueSize, catalogueDigest, sorted.size()));
  char buffer[160];
  for (const StudentRange* range : sorted) {
    std::snprintf(buffer, sizeof buffer, "%s %0*" PRIu64 " %0*" PRIu64, range->hash.c_str(),
                  static_cast<int>(kLookupOffsetDigits), range->offset, static_cast<int>(kLookupLengthDigits),
                  range->length);
    lines.emplace_back(buffer);
  }
  return lines;
}

std::vector<std::string> LookupIndexLinesFor(std::string_view text, const DocumentIdentity& results) {
  const auto notAnIndex = [] { return Error("The look-up index of the export is damaged; export again."); };
  if (!text.starts_with(kUtf8ByteOrderMark)) throw notAnIndex();
  text.remove_prefix(kUtf8ByteOrderMark.size());
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find(kLineEnd);
    if (end == std::string_view::npos) throw notAnIndex();
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + kLineEnd.size());
  }
  if (lines.empty() || !lines[0].starts_with(kHeaderStart)) throw notAnIndex();
  // The fields after the results' three: catalogue size, digest, records.
  std::uint64_t size = 0, mtime = 0, inode = 0, catalogueSize = 0, catalogueDigest = 0;
  size_t records = 0;
  if (std::sscanf(lines[0].c_str() + kHeaderStart.size(),
                  "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNx64 " %zu", &size, &mtime, &inode,
                  &catalogueSize, &catalogueDigest, &records) != 6 ||
      records != lines.size() - 1)
    throw notAnIndex();
  lines[0] = Header(results, catalogueSize, catalogueDigest, records);
  return lines;
}

std::vector<std::string> LookupIndexForStaged(const std::vector<StudentRange>& ranges,
                                              const std::filesystem::path& results,
                                              const std::filesystem::path& catalogue) {
  const DocumentIdentity resultsIdentity = IdentifyFile(results);
  const std::uint64_t catalogueDigest = FileDigest(catalogue);
  const DocumentIdentity catalogueIdentity = IdentifyFile(catalogue);
  return LookupIndexLines(ranges, resultsIdentity, catalogueIdentity.size, catalogueDigest);
}

}  // namespace marksend
