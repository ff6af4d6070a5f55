// What the hosts say when a run finds no student for its year and would empty
// a site that shows students: the windows' Thai question and the headless
// tool's refusal. Shared by every front end. Pure functions; thread-safe.
#pragma once

#include <string>

namespace marksend {

// The yes/no question of the windows (Thai); "no" leaves every file as it was.
std::string EmptyYearQuestion(const std::string& year);

// The headless tool's message when it was not told --allow-empty.
std::string EmptyYearRefusal(const std::string& year, const std::string& folder);

}  // namespace marksend
