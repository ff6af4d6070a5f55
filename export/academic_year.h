// The rule for an academic year: a whole Buddhist-era year between 2400 and
// 2700, written in digits. Shared by the engine, the command line and the
// windows. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marksend {

constexpr int kFirstAcademicYear = 2400;
constexpr int kLastAcademicYear = 2700;
// A Buddhist-era year is the Gregorian year plus this.
constexpr int kBuddhistEraOffset = 543;

// Why text is not an academic year, as a message a person can act on (a
// year that looks Gregorian is named in the Buddhist era); nothing when it is one.
std::optional<std::string> AcademicYearProblem(std::string_view text);

// Throws Error with that message when text is not an academic year.
void RequireAcademicYear(std::string_view text);

}  // namespace marksend
