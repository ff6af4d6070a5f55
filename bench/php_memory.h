// The memory of one grade look-up: the peak resident memory of a PHP process
// that runs one page for one student, less that of a PHP process that runs
// nothing (VmHWM, as the process sees it). libxml's memory counts too,
// which PHP's own figures leave out.
// Thread rule: one thread.
#pragma once

#include <filesystem>
#include <string>

namespace marksend::bench {

// Peak resident KiB of `php` running page (in folder) once for the posted
// code and birth date; with an empty page name, of php running nothing.
// Throws Error when php fails.
long PhpLookupPeakKib(const std::filesystem::path& folder, const std::string& page, const std::string& code,
                      const std::string& birth);

}  // namespace marksend::bench
