// The folder of the path chosen in the save dialog. Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace marksend {

// Everything before the last separator of chosenPath (UTF-8); previous when
// the path holds no separator. No trailing separator ("D:" for "D:\x.xml").
std::string FolderOfChosenPath(std::string_view chosenPath, char separator, std::string_view previous);

}  // namespace marksend
