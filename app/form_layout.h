// The main window as both windows draw it (Qt on Linux, Win32 on Windows):
// every visible control's name, parent, place, caption, font height, colours
// and whether it shows at start, and the window's own size and texts.
// Constant data; thread-safe.
#pragma once

#include <span>
#include <string_view>

#include "export/site_files.h"

namespace marksend::form {

inline constexpr char kApplicationTitle[] = "TEV Marksend Site";  // caption of every message box
inline constexpr char kWindowCaption[] = "Marksend v.2.2  2023-07-23";
inline constexpr int kWidth = 511;  // inside area, in pixels at 96 dpi
inline constexpr int kHeight = 175;
inline constexpr int kFontPixels = 11;  // the window's font, for controls without their own

// Shown when the export button is clicked while a run is under way.
inline constexpr char kStillRunningMessage[] =
    "This thread is still running.  You are going to hurt yourself!";

// LabelDBerror's caption when Config.ini exists but cannot be read; the
// label's tip then gives the reason.
inline constexpr char kUnreadableSettingsCaption[] = "อ่านไฟล์ Config.ini ไม่ได้";

// Faces tried in turn for the window's font: Tahoma as on Windows, else a
// Thai face whose letters are about as wide (Garuda first), so the captions
// fit the controls' widths.
inline constexpr std::string_view kFontFamilies[] = {"Tahoma",    "Garuda", "Loma",
                                                     "Tlwg Typo", "Waree",  "Leelawadee UI"};

struct Rgb {
  unsigned char red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kWhite{255, 255, 255};

enum class Kind { Panel, Bevel, OutlineLabel, Label, YearBox, Button, PercentBar };
enum class Align { Left, Right };

struct Control {
  const char* name;
  const char* parent;  // "FormMain", "PanelTop" or "PanelMain"
  Kind kind;
  int left, top, width, height;  // inside the parent
  const char* caption;           // UTF-8; empty for none
  int fontPixels;
  Rgb text;
  Rgb outline;  // outline labels only
  Align align;
  bool shownAtStart;
};

// Every visible control, each after its parent, in the order they are made.
std::span<const Control> Controls();

// The control of that name; throws std::out_of_range for an unknown name.
const Control& ControlNamed(std::string_view name);

// The save dialog of the export button.
struct SaveDialogSpec {
  const char* title;       // UTF-8
  const char* fileName;    // offered at first
  const char* defaultExt;  // added when the typed name has none, without the dot
  const char* filterName;  // the one filter's name
  const char* filterGlob;  // and its pattern
};
inline constexpr SaveDialogSpec kSaveDialog{"ส่งออกข้อมูล", kResultsName, "xml", "XML file (*.xml)", "*.xml"};

}  // namespace marksend::form
