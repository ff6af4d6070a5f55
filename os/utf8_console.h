// Standard output and error that carry the program's UTF-8 text unchanged.
// On Windows a console is written through WriteConsoleW (its code page cannot
// show Thai), and a redirected stream is switched to binary so UTF-8 bytes and
// '\n' reach the file as they are; elsewhere nothing needs doing. One file
// per system: posix/utf8_console.cpp, windows/utf8_console.cpp. Call once
// from main() before anything is written.
#pragma once

namespace marksend {

void UseUtf8Console();

}  // namespace marksend
