#include "app/output_folder.h"

namespace marksend {

std::string FolderOfChosenPath(std::string_view chosenPath, char separator, std::string_view previous) {
  // The separator is ASCII, so it never matches a byte inside a UTF-8 sequence.
  const std::size_t last = chosenPath.rfind(separator);
  return std::string(last == std::string_view::npos ? previous : chosenPath.substr(0, last));
}

}  // namespace marksend
