#include "export/academic_year.h"

#include "base/error.h"

namespace marksend {

std::optional<std::string> AcademicYearProblem(std::string_view text) {
  const std::string shown(text);
  // Six digits hold every year the rule takes and cannot overflow; a longer
  // text is refused unread.
  bool digits = !text.empty() && text.size() <= 6;
  int year = 0;
  for (size_t i = 0; digits && i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      digits = false;
    else
      year = year * 10 + (c - '0');
  }
  if (digits && year >= kFirstAcademicYear && year <= kLastAcademicYear) return std::nullopt;
  if (digits && year + kBuddhistEraOffset >= kFirstAcademicYear &&
      year + kBuddhistEraOffset <= kLastAcademicYear)
    return "The academic year " + shown +
           " looks like a Gregorian year; years here are Buddhist-era years: " +
           std::to_string(year + kBuddhistEraOffset) + ".";
  return "The academic year must be a whole Buddhist-era year from " + std::to_string(kFirstAcademicYear) +
         " to " + std::to_string(kLastAcademicYear) + ", not \"" + shown + "\".";
}

void RequireAcademicYear(std::string_view text) {
  if (auto problem = AcademicYearProblem(text)) throw Error(*problem);
}

}  // namespace marksend
