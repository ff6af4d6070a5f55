// How every text file the tool writes is laid out: UTF-8 with a byte-order
// mark first, CR LF after every line (as the Windows tools that read the
// documents expect). Byte offsets into a written file count these too.
#pragma once

#include <string_view>

namespace marksend {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace marksend
