// The names of the files a publisher keeps in a site's folder for a while:
// ".htmarksend-NAME.PROCESS.N.tmp" for a file staged or kept for NAME (one
// of the site's files, or "lock" or "journal"), which web servers refuse to
// serve (".ht") and a later publish recognises as leftovers. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marksend {

// A name of this process for a temporary file of name, not given before.
std::string NewTemporaryName(std::string_view name);
// A name of that shape (for asking a web server whether it would serve one).
std::string TemporaryNameFor(std::string_view name);
// Whether temp is a temporary name of name.
bool IsTemporaryNameOf(std::string_view temp, std::string_view name);
// Whether name is a temporary name of anything, or one of the names that
// versions without a journal gave a temporary copy of one of siteNames
// (".NAME.N.tmp").
bool IsTemporaryName(std::string_view name, const std::vector<std::string>& siteNames = {});

}  // namespace marksend
