// Publishes the files of one export run together. Each file is staged as a
// temporary file in the site's folder; only once every file is complete are
// they renamed into place, back to back, the documents last. A run that
// fails or stops before that leaves every old file as it was: the staged
// files are removed when the object goes. Temporary names start with ".ht",
// which web servers refuse to serve.
// Thread rule: one thread owns an object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file_writer.h"

namespace marksend {

class SitePublisher {
 public:
  // When a file goes into place: the pages and rules first, the documents
  // that they read last.
  enum class Order { First, Last };

  explicit SitePublisher(std::filesystem::path folder);
  // Removes every staged file that was not published.
  ~SitePublisher();
  SitePublisher(const SitePublisher&) = delete;
  SitePublisher& operator=(const SitePublisher&) = delete;

  // Whether name is one of this tool's temporary files: staged files,
  // backups made while publishing, and the names older versions used.
  static bool IsTemporaryName(std::string_view name);
  // Removes the temporary files that earlier runs left in the folder (a
  // killed run, say). Only for the holder of the folder's lock.
  void RemoveLeftovers();

  // Writes lines into a new temporary file for the file name in the folder.
  // Replacing an existing file, it takes over that file's owner and group
  // (where the process may set them) and its mode; a symbolic link is
  // replaced, never followed; a new file gets 0644 less the umask. Throws
  // Error naming the file.
  void Stage(const std::string& name, const std::vector<std::string>& lines, ByteOrderMark mark, Order order);
  // Where name is staged until it is published; empty when it is not staged.
  std::filesystem::path StagedPath(const std::string& name) const;

  // Renames every staged file into place. When one cannot be, the files
  // already renamed get their old content back where it could be kept, and
  // Error names the file.
  void Publish();

 private:
  struct Staged {
    std::string name;
    std::filesystem::path temp;
    Order order;
  };
  std::filesystem::path TempPath(const std::string& name, const char* suffix) const;
  std::filesystem::path Target(const std::string& name) const { return folder_ / name; }

  std::filesystem::path folder_;
  std::vector<Staged> staged_;
};

}  // namespace marksend
