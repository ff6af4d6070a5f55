// The tool's web server rules inside a school's own ".htaccess": they live
// between the lines "# BEGIN Marksend" and "# END Marksend", which a run
// replaces, keeping every other line. Pure functions; thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marksend {

// The lines of the new file: existing (the old file's text, empty when there
// was none) with its marked block replaced by rules between the markers; a
// text without a complete block gets it added at the top, so that the tool's
// refusals come before the school's own rules.
std::vector<std::string> WithRulesBlock(std::string_view existing, const std::vector<std::string>& rules);

// The text of the rules file at path; empty when there is none. Throws Error
// when one is there but cannot be read: its lines could not be kept.
std::string ReadRulesFile(const std::filesystem::path& path);

}  // namespace marksend
