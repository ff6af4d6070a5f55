// A result packed into one compact run of bytes, for results kept a while in
// numbers: a result of one short row held as vectors of values costs several
// times its text. Pack and Unpack give back exactly the columns and values
// put in. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"

namespace marksend::db {

// Appends result to packed, with its columns' names unless names is false:
// results of one statement over and over keep theirs once, elsewhere.
void Pack(const ResultSet& result, std::string& packed, bool names = true);

// Reads the result that starts at packed[at] and moves at past it; names
// are its columns' names when it was packed without them.
ResultSet Unpack(std::string_view packed, size_t& at, const std::vector<std::string>* names = nullptr);

}  // namespace marksend::db
