// A folder on this machine as the place a site is published to. Writes go
// straight to the file system; the lock is FolderLock; a replaced file's
// owner, group and mode are taken over where the system keeps them (what
// differs between systems is behind os/files.h). Thread rule: one thread
// owns an object.
#pragma once

#include <filesystem>
#include <memory>

#include "os/folder_lock.h"
#include "publish/site_place.h"

namespace marksend {

class LocalFolder : public SitePlace {
 public:
  explicit LocalFolder(std::filesystem::path folder);

  std::filesystem::path Path(const std::string& name) const { return folder_ / name; }

  std::string Describe(const std::string& name) const override;
  std::string DescribePlace() const override;
  void Lock() override;
  std::vector<std::string> ListFiles() override;
  bool Exists(const std::string& name) override;
  FileStatus Status(const std::string& name) override;
  std::optional<std::string> ReadSmallFile(const std::string& name, std::size_t limit,
                                           const std::string& purpose) override;
  bool WriteNew(const std::string& temp, const std::string& name, const std::vector<std::string>& lines,
                ByteOrderMark mark, Access access) override;
  bool WriteNewCopy(const std::string& temp, const std::string& name, const std::filesystem::path& source,
                    Access access) override;
  FileOutcome Link(const std::string& name, const std::string& second) override;
  FileOutcome Copy(const std::string& name, const std::string& copy) override;
  FileOutcome Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& name) override;
  void Sync() override;

 private:
  std::filesystem::path folder_;
  std::unique_ptr<FolderLock> lock_;
};

}  // namespace marksend
