#include "platform/site_publisher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/error.h"
#include "platform/file_replacement.h"
#include "platform/path_text.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marksend {

namespace {

constexpr std::string_view kPrefix = ".htmarksend-";
constexpr std::string_view kSuffix = ".tmp";

// The names the tool wrote before its temporary files began with ".ht".
constexpr std::string_view kOldNames[] = {"subjectxml.xml", "tev10xml.xml", "input.php", "gradeviewer.php",
                                          ".htaccess"};

long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(::getpid());
#endif
}

// Takes a run of digits (at least one) followed by a dot off the end of text.
bool TakeNumberAtEnd(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && text[text.size() - 1 - digits] >= '0' &&
         text[text.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0 || digits == text.size() || text[text.size() - 1 - digits] != '.') return false;
  text.remove_suffix(digits + 1);
  return true;
}

[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& what) {
  throw Error("Cannot write the file " + PathText(target) + ": " + what);
}

void RemoveQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

#ifndef _WIN32
// Makes the renames durable; the files are complete either way.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

SitePublisher::SitePublisher(std::filesystem::path folder) : folder_(std::move(folder)) {}

SitePublisher::~SitePublisher() {
  for (const auto& file : staged_) RemoveQuietly(file.temp);
}

bool SitePublisher::IsTemporaryName(std::string_view name) {
  if (!name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  if (name.starts_with(kPrefix)) {
    name.remove_prefix(kPrefix.size());
    return TakeNumberAtEnd(name) && TakeNumberAtEnd(name) && !name.empty();
  }
  if (!name.starts_with('.') || !TakeNumberAtEnd(name)) return false;
  name.remove_prefix(1);
  return std::find(std::begin(kOldNames), std::end(kOldNames), name) != std::end(kOldNames);
}

void SitePublisher::RemoveLeftovers() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryName(PathText(it->path().filename()))) continue;
    std::error_code type;
    // Only files: a folder of that name is nothing this tool made.
    if (it->is_symlink(type) || it->is_regular_file(type)) RemoveQuietly(it->path());
  }
}

std::filesystem::path SitePublisher::TempPath(const std::string& name, const char* suffix) const {
  static std::atomic<unsigned long> counter{0};
  return folder_ / (std::string(kPrefix) + name + "." + std::to_string(ProcessId()) + "." +
                    std::to_string(++counter) + suffix);
}

void SitePublisher::Stage(const std::string& name, const std::vector<std::string>& lines, ByteOrderMark mark,
                          Order order) {
  const std::filesystem::path target = Target(name);
  int mode = 0644;
  std::function<void(int)> takeOver;
#ifndef _WIN32
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) Fail(target, "a folder of that name is in the way");
    if (S_ISREG(old.st_mode)) {
      mode = 0600;  // no wider than the old file until its mode is taken over
      takeOver = [&target, &old](int fd) {
        // Owner and group as far as the process may set them: root sets
        // both, the owner of a file can still keep a group it belongs to.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
          [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        // After chown, which may clear the set-id bits.
        if (::fchmod(fd, old.st_mode & 07777) != 0)
          Fail(target, std::string("cannot set its permissions: ") + std::strerror(errno));
      };
    }
  }
#else
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, ec)))
    Fail(target, "a folder of that name is in the way");
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path temp = TempPath(name, ".tmp");
    if (WriteNewTextFile(temp, target, lines, mark, mode, takeOver)) {
      staged_.push_back({name, temp, order});
      return;
    }
  }
  Fail(target, "no free name for a temporary file beside it");
}

std::filesystem::path SitePublisher::StagedPath(const std::string& name) const {
  for (const auto& file : staged_)
    if (file.name == name) return file.temp;
  return {};
}

void SitePublisher::Publish() {
  std::vector<Staged> order;
  for (Order pass : {Order::First, Order::Last})
    for (const auto& file : staged_)
      if (file.order == pass) order.push_back(file);

  // A second name for each old file, so that a rename that fails part-way
  // can put back the ones before it. Where the file system has no hard
  // links, that file cannot be put back.
  struct Done {
    std::filesystem::path target;
    bool hadOld = false;
    std::filesystem::path backup;  // empty: there was no old file, or no link
  };
  std::vector<Done> done;
  const auto dropBackups = [&done] {
    for (const auto& d : done)
      if (!d.backup.empty()) RemoveQuietly(d.backup);
  };
  for (const auto& file : order) {
    const std::filesystem::path target = Target(file.name);
    std::error_code ec;
    Done step{target, false, {}};
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
      step.hadOld = true;
      step.backup = TempPath(file.name, ".tmp");
      std::filesystem::create_hard_link(target, step.backup, ec);
      if (ec) step.backup.clear();
    }
    const std::string failure = TryReplaceWithTemp(file.temp, target);
    if (!failure.empty()) {
      if (!step.backup.empty()) RemoveQuietly(step.backup);
      bool restored = true;
      for (auto it = done.rbegin(); it != done.rend(); ++it) {
        std::error_code undo;
        if (!it->backup.empty())
          std::filesystem::rename(it->backup, it->target, undo);
        else if (!it->hadOld)
          std::filesystem::remove(it->target, undo);
        if (undo || (it->hadOld && it->backup.empty())) restored = false;
      }
      Fail(target, "cannot replace it: " + failure +
                       (restored ? "; no file of the site was changed"
                                 : "; some files of the site could not be put back as they were"));
    }
    done.push_back(step);
  }
  staged_.clear();
  dropBackups();
#ifndef _WIN32
  SyncFolder(folder_);
#endif
}

}  // namespace marksend
