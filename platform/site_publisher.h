// Publishes the files of one export run together. Each file is staged as a
// temporary file in the site's folder; only once every file is complete are
// they renamed into place, back to back, the documents last. Before the
// first rename every old file gets a second name (a hard link, else a copy)
// and a journal lists the renames, so that a publish that fails part-way is
// undone at once and one that is cut off (the process killed) is undone by
// the next publisher on the folder before anything else. A run that fails or
// stops leaves every old file as it was: the staged files are removed when
// the object goes. Temporary names start with ".ht", which web servers
// refuse to serve. The folder operations a publish needs (list, write,
// read, rename, keep a second name, remove) are the private members below.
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

  // The journal of a publish under way; its presence means cut off.
  static constexpr const char* kJournalName = ".htmarksend-journal";

  // Whether name is one of this tool's temporary files: staged files,
  // backups made while publishing, and the names older versions used.
  static bool IsTemporaryName(std::string_view name);
  // Undoes a publish that an earlier run began and did not finish (killed
  // between two renames), then removes the temporary files that earlier
  // runs left in the folder. Only for the holder of the folder's lock.
  // Throws Error, the journal kept for the next try, when a file cannot be
  // put back.
  void RemoveLeftovers();

  // Fault injection for tests: called before each step of a publish that
  // changes the site ("keep" a second name of the old file, "rename" the
  // new one into place) and after each rename ("renamed"), with the file's
  // name. Returning true makes that step fail as the file system would.
  // Process-wide; none by default.
  using FaultHook = bool (*)(std::string_view step, std::string_view name);
  static void SetFaultHook(FaultHook hook);

  // Writes lines into a new temporary file for the file name in the folder.
  // Replacing an existing file, it takes over that file's owner and group
  // (where the process may set them) and its mode; a symbolic link is
  // replaced, never followed; a new file gets 0644 less the umask. Throws
  // Error naming the file.
  void Stage(const std::string& name, const std::vector<std::string>& lines, ByteOrderMark mark, Order order);
  // Where name is staged until it is published; empty when it is not staged.
  std::filesystem::path StagedPath(const std::string& name) const;

  // Renames every staged file into place. When a second name of an old file
  // cannot be made, nothing is renamed; when a rename fails, the files
  // already renamed get their old content back. Either way Error names the
  // file and says whether the site is as it was.
  void Publish();

 private:
  struct Staged {
    std::string name;
    std::filesystem::path temp;
    Order order;
  };
  // One file of a publish under way, by names in the folder: the staged
  // file, and the second name of the old file (empty: there was none).
  struct Step {
    std::string name;
    std::string temp;
    std::string backup;
  };
  std::filesystem::path TempPath(const std::string& name, const char* suffix) const;
  std::filesystem::path Target(const std::string& name) const { return folder_ / name; }

  // Puts back the old files of the steps whose rename was done, last first.
  // "" when done, else which file could not be put back and why.
  std::string Undo(const std::vector<Step>& steps);
  std::vector<Step> ReadJournal();
  void WriteJournal(const std::vector<Step>& steps);

  // The folder operations of a publish, by file name.
  std::vector<std::string> ListNames() const;
  bool Exists(const std::string& name) const;
  // A second name for the file: a hard link, else a copy with its owner and
  // mode. "" when done, else why not.
  std::string KeepSecondName(const std::string& name, const std::string& second);
  // "" when done, else why not.
  std::string Rename(const std::string& from, const std::string& to);
  void RemoveFile(const std::string& name);
  void Sync();

  std::filesystem::path folder_;
  std::vector<Staged> staged_;
};

}  // namespace marksend
