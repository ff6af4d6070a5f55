#include "app/form_layout.h"

#include <stdexcept>
#include <string>

namespace marksend::form {

namespace {

constexpr Control kControls[] = {
    {"PanelTop", "FormMain", Kind::Panel, 0, 0, 511, 89, "", kFontPixels, kBlack, kBlack, Align::Left, true},
    {"PanelMain", "FormMain", Kind::Panel, 0, 89, 511, 86, "", kFontPixels, kBlack, kBlack, Align::Left,
     true},
    {"Bevel1", "PanelTop", Kind::Bevel, 8, 4, 372, 25, "", kFontPixels, kBlack, kBlack, Align::Left, true},
    {"fcLabel1", "PanelTop", Kind::OutlineLabel, 22, 6, 208, 21, "ส่งออกข้อมูลคะแนนขึ้นเว็บไซต์", 16, kBlue, kWhite,
     Align::Left, true},
    {"Label1", "PanelTop", Kind::Label, 260, 9, 51, 13, "ปีการศึกษา", kFontPixels, kBlack, kBlack, Align::Right,
     true},
    {"EditYear", "PanelTop", Kind::YearBox, 314, 6, 60, 21, "0", kFontPixels, kBlack, kBlack, Align::Left,
     true},
    {"BtnExport", "PanelTop", Kind::Button, 386, 9, 113, 57, "ส่งออกข้อมูล", 13, kBlue, kBlue, Align::Left,
     true},
    {"ProgressBar", "PanelTop", Kind::PercentBar, 8, 35, 372, 32, "", kFontPixels, kBlack, kBlack,
     Align::Left, true},
    {"LabelRecNo", "PanelTop", Kind::Label, 8, 69, 39, 16, "ลำดับที่", 13, kBlack, kBlack, Align::Left, true},
    {"LabelRNo", "PanelTop", Kind::Label, 53, 69, 7, 16, "0", 13, kBlack, kBlack, Align::Left, true},
    {"Bevel2", "PanelMain", Kind::Bevel, 8, 6, 491, 67, "", kFontPixels, kBlack, kBlack, Align::Left, true},
    {"LabelDBerror", "PanelMain", Kind::OutlineLabel, 157, 45, 198, 21, "ไม่สามารถติดต่อฐานข้อมูลได้", 16, kRed,
     kYellow, Align::Left, false},
    {"LabelStart", "PanelMain", Kind::OutlineLabel, 241, 45, 252, 21, "กำลังส่งออกข้อมูลผลการเรียนโปรดรอ", 16,
     kRed, kYellow, Align::Left, false},
    {"LabelEnd", "PanelMain", Kind::OutlineLabel, 214, 45, 276, 21, "ส่งออกข้อมูลผลการเรียนขึ้นเว็บไซต์สำเร็จ", 16,
     kGreen, kWhite, Align::Left, false},
};

}  // namespace

std::span<const Control> Controls() { return kControls; }

const Control& ControlNamed(std::string_view name) {
  for (const Control& control : kControls)
    if (name == control.name) return control;
  throw std::out_of_range("no control named " + std::string(name));
}

}  // namespace marksend::form
