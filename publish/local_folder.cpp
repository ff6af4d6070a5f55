#include "publish/local_folder.h"

#include <system_error>

#include "base/path_text.h"
#include "os/files.h"

namespace marksend {

LocalFolder::LocalFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string LocalFolder::Describe(const std::string& name) const { return PathText(Path(name)); }

std::string LocalFolder::DescribePlace() const { return PathText(folder_); }

void LocalFolder::Lock() {
  if (!lock_) lock_ = std::make_unique<FolderLock>(folder_);
}

std::vector<std::string> LocalFolder::ListFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type;
    if (it->is_symlink(type) || it->is_regular_file(type)) names.push_back(PathText(it->path().filename()));
  }
  return names;
}

bool LocalFolder::Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(Path(name), ec));
}

FileStatus LocalFolder::Status(const std::string& name) { return StatFile(Path(name)); }

std::optional<std::string> LocalFolder::ReadSmallFile(const std::string& name, std::size_t limit,
                                                      const std::string& purpose) {
  return ReadRegularFile(Path(name), limit, purpose);
}

bool LocalFolder::WriteNew(const std::string& temp, const std::string& name,
                           const std::vector<std::string>& lines, ByteOrderMark mark, Access access) {
  if (access == Access::OwnerOnly) return WriteNewTextFile(Path(temp), Path(name), lines, mark, 0600, {});
  const ReplacementAccess replacing = AccessToReplace(Path(name));
  return WriteNewTextFile(Path(temp), Path(name), lines, mark, replacing.mode, replacing.prepare);
}

bool LocalFolder::WriteNewCopy(const std::string& temp, const std::string& name,
                               const std::filesystem::path& source, Access access) {
  if (access == Access::OwnerOnly) return WriteNewFileCopy(Path(temp), Path(name), source, 0600, {});
  const ReplacementAccess replacing = AccessToReplace(Path(name));
  return WriteNewFileCopy(Path(temp), Path(name), source, replacing.mode, replacing.prepare);
}

FileOutcome LocalFolder::Link(const std::string& name, const std::string& second) {
  return SecondName(Path(name), Path(second));
}

FileOutcome LocalFolder::Copy(const std::string& name, const std::string& copy) {
  const std::filesystem::path from = Path(name);
  const std::filesystem::path to = Path(copy);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(from, ec);
  if (ec) return FileOutcome::Failed(ec.message());
  if (std::filesystem::is_symlink(status)) {
    std::filesystem::copy_symlink(from, to, ec);
    return ec ? FileOutcome::Failed(ec.message()) : FileOutcome::Done();
  }
  if (!std::filesystem::is_regular_file(status)) return FileOutcome::Failed("it is not a file");
  std::filesystem::copy_file(from, to, ec);
  if (ec) return FileOutcome::Failed(ec.message());
  FileOutcome access = CopyAccess(from, to);
  if (!access.done()) Remove(copy);
  return access;
}

FileOutcome LocalFolder::Rename(const std::string& from, const std::string& to) {
  return ReplaceWithTemp(Path(from), Path(to));
}

void LocalFolder::Remove(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(Path(name), ec);
}

void LocalFolder::Sync() { SyncFolder(folder_); }

}  // namespace marksend
