// The tool's web server rules inside a school's own ".htaccess": they live
// between the lines "# BEGIN Marksend" and "# END Marksend", which a run
// replaces, keeping every other line. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "publish/site_place.h"

namespace marksend {

// The lines of the new file: existing (the old file's text, empty when there
// was none) with its marked block replaced by rules between the markers; a
// text without a complete block gets it added at the top, so that the tool's
// refusals come before the school's own rules.
std::vector<std::string> WithRulesBlock(std::string_view existing, const std::vector<std::string>& rules);

// No school's rules come near this; a larger file is refused, not read.
inline constexpr std::size_t kRulesFileLimit = 1 << 20;

// The text of the rules file in place; empty when there is none. Throws
// Error naming it when it is there but is a symbolic link, not a regular
// file, larger than kRulesFileLimit or unreadable: its lines could not be
// kept, and a link or a pipe could lead the run elsewhere or hold it.
std::string ReadRulesFile(SitePlace& place);

}  // namespace marksend
