// Whether a site that is about to be replaced shows any student: a run that
// finds no student for its year asks its host before it empties such a site.
// Pure function of the file; thread-safe.
#pragma once

#include <filesystem>

namespace marksend {

// Whether the results document at path holds at least one student. A
// missing or unreadable document holds none.
bool ResultsDocumentHasStudents(const std::filesystem::path& path);

}  // namespace marksend
