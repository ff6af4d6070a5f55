#include "app/empty_year_texts.h"

namespace marksend {

std::string EmptyYearQuestion(const std::string& year) {
  return "ปีการศึกษา " + year +
         " ไม่มีข้อมูลนักเรียน หากส่งออกต่อ ข้อมูลผลการเรียนบนเว็บไซต์จะถูกแทนที่ด้วยข้อมูลว่าง "
         "และนักเรียนทุกคนจะค้นหาผลการเรียนไม่พบ\n\nต้องการส่งออกข้อมูลว่างแทนที่ข้อมูลเดิมหรือไม่";
}

std::string EmptyYearRefusal(const std::string& year, const std::string& folder) {
  return "no student has a class room in the academic year " + year + ", and the site in " + folder +
         " shows students: publishing would empty it, so no file was changed. Check the year, or give "
         "--allow-empty to publish the empty year.";
}

}  // namespace marksend
