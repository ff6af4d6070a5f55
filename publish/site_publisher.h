// Publishes the files of one export run together, into a SitePlace: a local
// folder, or a web host. Each file is staged under a temporary name in the
// place; only once every file is complete are they renamed into place, back
// to back, in the order their caller gave (the documents last). Before the
// first rename every old file gets a second name (a hard link, else a copy)
// and a journal lists the renames, so that a publish that fails part-way is
// undone at once and one that is cut off (the process killed) is undone by
// the next publisher on the place before anything else. A run that fails or
// stops leaves every old file as it was: the staged files are removed when
// the object goes. Temporary names start with ".ht", which web servers
// refuse to serve (temporary_names.h). A journal found in the place is
// trusted only as far as it names the site's own files and their temporary
// names. Thread rule: one thread owns an object.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_outcome.h"
#include "formats/text_file_writer.h"
#include "publish/site_place.h"

namespace marksend {

class LocalFolder;

class SitePublisher {
 public:
  // When a file goes into place: the pages and rules first, the documents
  // that they read last.
  enum class Order { First, Last };

  // Publishes into place, which must outlive the object.
  explicit SitePublisher(SitePlace& place);
  // Publishes into a folder of this machine.
  explicit SitePublisher(std::filesystem::path folder);
  // Removes every staged file that was not published.
  ~SitePublisher();
  SitePublisher(const SitePublisher&) = delete;
  SitePublisher& operator=(const SitePublisher&) = delete;

  // The journal of a publish under way; its presence means cut off.
  static constexpr const char* kJournalName = ".htmarksend-journal";

  // Takes the place's lock (one publisher at a time) until the object goes.
  // Throws Error when another holds it or the place cannot be locked.
  void Lock();
  // Undoes a publish that an earlier run began and did not finish (killed
  // between two renames), then removes the temporary files that earlier
  // runs left in the place, those of the site's files siteNames included.
  // Only for the holder of the place's lock. Throws Error, the journal kept
  // for the next try, when a file cannot be put back, and, having touched
  // nothing, when the journal names anything but siteNames and their
  // temporary names.
  void RemoveLeftovers(const std::vector<std::string>& siteNames);

  // Fault injection for tests: called before each step of a publish that
  // changes the site ("link" or "copy" to keep a second name of the old
  // file, "rename" the new one into place) and after each rename
  // ("renamed"), with the file's name. Returning true makes that step fail
  // as the file system would. Process-wide; none by default.
  using FaultHook = bool (*)(std::string_view step, std::string_view name);
  static void SetFaultHook(FaultHook hook);

  // Writes lines into a new temporary file for the file name in the place.
  // Replacing an existing file, it takes over that file's access (owner,
  // group and mode where the place keeps them); a symbolic link is replaced,
  // never followed; a new file gets 0644 less the umask. Throws Error naming
  // the file.
  void Stage(const std::string& name, const std::vector<std::string>& lines, ByteOrderMark mark, Order order);
  // As Stage, with the bytes of the local file source as they are.
  void StageCopy(const std::string& name, const std::filesystem::path& source, Order order);
  // Where the files go; reads through it see the site as it was.
  SitePlace& place() { return place_; }
  // The name under which name is staged in the place; empty when it is not.
  std::string StagedName(const std::string& name) const;
  // Where name is staged until it is published, in a local folder; empty
  // when it is not staged or the place is not a local folder.
  std::filesystem::path StagedPath(const std::string& name) const;

  // Renames every staged file into place. When a second name of an old file
  // cannot be made, nothing is renamed; when a rename fails, the files
  // already renamed get their old content back. Either way Error names the
  // file and says whether the site is as it was. When the connection to the
  // place is lost while the files go in place, ConnectionLost says the site
  // may be partly replaced (the next publish puts it back).
  void Publish();

 private:
  struct Staged {
    std::string name;
    std::string temp;
    Order order;
  };
  // One file of a publish under way, by names in the place: the staged
  // file, and the second name of the old file (empty: there was none).
  struct Step {
    std::string name;
    std::string temp;
    std::string backup;
  };
  // Stages name by write(temp), which creates temp unless it exists.
  void StageWith(const std::string& name, Order order,
                 const std::function<bool(const std::string& temp)>& write);

  // Gives every old file its second name, or none: nothing renamed yet.
  void KeepSecondNames(std::vector<Step>& steps);
  void DropSecondNames(const std::vector<Step>& steps);
  FileOutcome KeepSecondName(const std::string& name, const std::string& second);
  // Renames every step's file into place, undoing them all when one fails.
  void PutInPlace(const std::vector<Step>& steps);
  FileOutcome Rename(const std::string& from, const std::string& to);
  // Puts back the old files of the steps whose rename was done, last first;
  // when one cannot be, says which and why.
  FileOutcome Undo(const std::vector<Step>& steps);
  // The steps of a journal left in the place (nullopt: none is there),
  // which may name only siteNames and their temporary names.
  std::optional<std::vector<Step>> ReadJournal(const std::vector<std::string>& siteNames);
  void WriteJournal(const std::vector<Step>& steps);
  // The connection was lost while the files went in place.
  [[noreturn]] void LostWhileInPlace(const ConnectionLost& lost) const;

  std::unique_ptr<LocalFolder> ownFolder_;  // when publishing into a local folder
  SitePlace& place_;
  std::vector<Staged> staged_;
};

}  // namespace marksend
