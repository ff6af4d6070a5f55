// marksend: the desktop program. One main window; an error that escapes the
// start-up is shown in the standard error box. Always exits with 0. --help
// and --version answer on standard output without opening a window (the
// manual page is made from them).
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/form_layout.h"
#include "app/window/dialogs.h"
#include "app/window/escaped_error.h"
#include "app/window/form_main.h"
#include "app/window/program_start.h"

namespace {

const char* const kHelp =
    "usage: marksend [--help | --version]\n"
    "\n"
    "marksend: the Marksend window (in Thai). For the academic year typed in the\n"
    "window it exports the school's subject catalogue and every student's grades as\n"
    "the files of the school's grade-lookup site, into the folder of the file name\n"
    "chosen in the save dialog. It reads Config.ini from the working directory; the\n"
    "same export without a desktop is marksend-export.\n"
    "\n"
    "options:\n"
    "  --version   print the version and exit.\n"
    "  -h, --help  print this help and exit.\n";

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("marksend %s\n", MARKSEND_VERSION);
    return 0;
  }
  QApplication application(argc, argv);
  // The title is the caption of the message boxes. Not the display name:
  // Qt would append that to the window's caption.
  QApplication::setApplicationName(QString::fromUtf8(marksend::form::kApplicationTitle));
  marksend::QtDialogs dialogs;
  try {
    const auto form = marksend::CreateMainWindow(dialogs);
    QApplication::exec();
  } catch (...) {
    marksend::ShowEscapedError(dialogs, nullptr);
  }
  return 0;
}
