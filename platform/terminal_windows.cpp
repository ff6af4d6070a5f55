#include <io.h>

#include <cstdio>

#include "platform/terminal.h"

namespace marksend {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace marksend
