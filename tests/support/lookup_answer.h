// Which of two exports of the fixture school a grade viewer's answer comes
// from: export "b" has every subject and family name ending with kMarkB.
// For the tests that look up while a site is replaced. Pure; thread-safe.
#pragma once

#include <string>

namespace marksend::test {

inline const std::string kMarkB = "บี";

// "a", "b", "updating" (the notice that the results are being updated), or
// what the answer mixes or lacks.
inline std::string AnswerSource(const std::string& page) {
  if (page.find("กำลังปรับปรุงข้อมูลผลการเรียน") != std::string::npos) return "updating";
  const size_t name = page.find("ใจดี");
  if (name == std::string::npos) return "no answer: " + page;
  const std::string person =
      page.compare(name + std::string("ใจดี").size(), kMarkB.size(), kMarkB) == 0 ? "b" : "a";
  std::string subjects;
  for (size_t at = 0; (at = page.find("<td align=\"left\">", at)) != std::string::npos;) {
    at = page.find("<td align=\"left\">", at + 1);  // the name follows the code
    const size_t end = page.find("</td>", at);
    const bool marked = page.compare(end - kMarkB.size(), kMarkB.size(), kMarkB) == 0;
    subjects += marked ? "b" : "a";
    at = end;
  }
  if (subjects.empty()) return "no subjects: " + page;
  if (subjects.find(person == "a" ? 'b' : 'a') != std::string::npos)
    return "mixed " + person + " " + subjects;
  return person;
}

}  // namespace marksend::test
