#include "os/utf8_console.h"

namespace marksend {

// A POSIX terminal or file takes the UTF-8 bytes as they are.
void UseUtf8Console() {}

}  // namespace marksend
