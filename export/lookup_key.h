// The key under which the look-up index files a student code, and the grade
// viewer files a typed one. The page compares codes with PHP's loose
// equality, which takes two numeric texts as equal when their values are, so
// a numeric text is keyed by its value as a double: texts that PHP finds
// equal always share a key (the page's own comparison then decides). Any
// other text is keyed by its bytes. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marksend {

// True for the texts PHP 8 takes as numbers: blanks, a sign, digits with an
// optional point, an optional exponent, blanks.
bool IsPhpNumericText(std::string_view text);

// "n" and the value's eight bytes (big-endian, -0 as 0) for a numeric text,
// else "s" and the text.
std::string LookupKey(std::string_view code);

// FNV-1a, 64 bits, as PHP's hash('fnv1a64').
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// The key's FNV-1a hash as 16 lower-case hex digits, the index's sort key.
std::string LookupHash(std::string_view code);

}  // namespace marksend
