// The look-up index published beside the two documents: for each student
// code, where its Std elements lie in the results document, so the grade
// viewer reads only those bytes. A text file of fixed-width records sorted
// for binary search, after one header line that says which documents it
// belongs to:
//
//   MARKSEND-INDEX 1 <results size> <mtime> <inode> <catalogue size> <catalogue FNV-1a> <records>
//   <LookupHash of the code> <offset> <length>     (one per Std, by hash, then document order)
//
// Like every file of a run it is written with the byte-order mark and CR LF,
// so each record takes kLookupRecordBytes. The grade viewer reads the same
// layout through its INDEX_* constants (web/gradeviewer.php): a change here
// is a change there. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export/document_identity.h"
#include "export/student_ranges.h"
#include "formats/text_layout.h"

namespace marksend {

inline constexpr size_t kLookupHashDigits = 16;  // LookupHash, in hex
inline constexpr size_t kLookupOffsetDigits = 12;
inline constexpr size_t kLookupLengthDigits = 8;
inline constexpr size_t kLookupOffsetAt = kLookupHashDigits + 1;
inline constexpr size_t kLookupLengthAt = kLookupOffsetAt + kLookupOffsetDigits + 1;
inline constexpr size_t kLookupRecordBytes = kLookupLengthAt + kLookupLengthDigits + kLineEnd.size();
// Far beyond the index of any school; a larger file is not one this tool wrote.
inline constexpr size_t kLookupIndexLimit = size_t{1} << 28;

// The index's lines (without line breaks). Throws Error for a range that
// does not fit its record.
std::vector<std::string> LookupIndexLines(const std::vector<StudentRange>& ranges,
                                          const DocumentIdentity& results, std::uint64_t catalogueSize,
                                          std::uint64_t catalogueDigest);

// The lines of the index text (a written index file) for the same documents
// after they were copied elsewhere, where they are the file results: only
// the header's size, time and file number change. Throws Error when text is
// not an index.
std::vector<std::string> LookupIndexLinesFor(std::string_view text, const DocumentIdentity& results);

// The index's lines for two documents as staged, named by what their
// renaming into place keeps (size, time, file number, digest): so it is
// made after them. Throws Error when one cannot be read.
std::vector<std::string> LookupIndexForStaged(const std::vector<StudentRange>& ranges,
                                              const std::filesystem::path& results,
                                              const std::filesystem::path& catalogue);

}  // namespace marksend
