#include <unistd.h>

#include "platform/terminal.h"

namespace marksend {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace marksend
