#include "os/terminal.h"

#include <unistd.h>

namespace marksend {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace marksend
