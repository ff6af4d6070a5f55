#include "platform/site_publisher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/error.h"
#include "platform/file_replacement.h"
#include "platform/path_text.h"
#include "platform/regular_file.h"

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

constexpr std::string_view kJournalHeader = "MARKSEND-JOURNAL 1";
constexpr size_t kJournalLimit = 1 << 16;  // a few lines per file of a run

std::atomic<SitePublisher::FaultHook> faultHook{nullptr};

// A copy of the file at from (a link copied as a link) with its owner and
// group where the process may set them, and its mode. "" when done.
std::string CopyWithOwnerAndMode(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(from, ec);
  if (ec) return ec.message();
  if (std::filesystem::is_symlink(status)) {
    std::filesystem::copy_symlink(from, to, ec);
    return ec ? ec.message() : std::string();
  }
  if (!std::filesystem::is_regular_file(status)) return "it is not a file";
  std::filesystem::copy_file(from, to, ec);
  if (ec) return ec.message();
#ifndef _WIN32
  struct stat old {};
  if (::lstat(from.c_str(), &old) != 0) return std::strerror(errno);
  if (::chown(to.c_str(), old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), old.st_gid);
  }
  if (::chmod(to.c_str(), old.st_mode & 07777) != 0) return std::strerror(errno);
#endif
  return {};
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

void SitePublisher::SetFaultHook(FaultHook hook) { faultHook.store(hook); }

void SitePublisher::RemoveLeftovers() {
  const std::vector<Step> cutOff = ReadJournal();
  if (!cutOff.empty()) {
    const std::string failure = Undo(cutOff);
    if (!failure.empty())
      throw Error("An earlier export into the folder " + PathText(folder_) +
                  " was cut off while it put its files in place, and " + failure +
                  ". Make that file writable (or move what is in its place) and export again.");
    RemoveFile(kJournalName);
    Sync();
  }
  for (const auto& name : ListNames())
    if (IsTemporaryName(name)) RemoveFile(name);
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
  std::vector<Step> steps;
  for (Order pass : {Order::First, Order::Last})
    for (const auto& file : staged_)
      if (file.order == pass) steps.push_back({file.name, PathText(file.temp.filename()), {}});

  const auto dropSecondNames = [this, &steps] {
    for (const auto& step : steps)
      if (!step.backup.empty()) RemoveFile(step.backup);
  };
  // Every old file gets its second name before anything changes, so that a
  // publish that cannot keep one changes nothing.
  for (auto& step : steps) {
    if (!Exists(step.name)) continue;
    const std::string second = PathText(TempPath(step.name, ".tmp").filename());
    const std::string failure = KeepSecondName(step.name, second);
    if (!failure.empty()) {
      dropSecondNames();
      Fail(Target(step.name), "cannot keep the old file while the new one goes in (" + failure +
                                  "); no file of the site was changed");
    }
    step.backup = second;
  }
  try {
    WriteJournal(steps);
  } catch (const Error&) {
    dropSecondNames();
    throw;
  }

  for (const auto& step : steps) {
    const std::string failure = Rename(step.temp, step.name);
    if (!failure.empty()) {
      const std::string undone = Undo(steps);
      if (undone.empty()) {
        RemoveFile(kJournalName);
        dropSecondNames();
      }
      Fail(Target(step.name), "cannot replace it: " + failure +
                                  (undone.empty() ? "; no file of the site was changed"
                                                  : "; " + undone + ", which the next export puts back"));
    }
    const FaultHook hook = faultHook.load();
    if (hook != nullptr) hook("renamed", step.name);
  }
  staged_.clear();
  // The publish is done once its journal is gone; a journal that stays would
  // have the next run undo it, so then it is undone now.
  RemoveFile(kJournalName);
  if (Exists(kJournalName)) {
    const std::string undone = Undo(steps);
    if (undone.empty()) dropSecondNames();
    Fail(Target(kJournalName),
         "cannot remove it" + (undone.empty() ? "; no file of the site was changed"
                                              : "; " + undone + ", which the next export puts back"));
  }
  Sync();
  dropSecondNames();
}

std::string SitePublisher::Undo(const std::vector<Step>& steps) {
  std::string failure;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (Exists(it->temp)) continue;  // never renamed: the old file is in place
    std::string why;
    if (it->backup.empty()) {
      RemoveFile(it->name);
      if (Exists(it->name)) why = "cannot be removed";
    } else if (Exists(it->backup)) {
      why = Rename(it->backup, it->name);
    }  // else put back already, by an undo that was itself cut off
    if (!why.empty() && failure.empty())
      failure = "the file " + PathText(Target(it->name)) + " could not be put back as it was (" + why + ")";
  }
  return failure;
}

void SitePublisher::WriteJournal(const std::vector<Step>& steps) {
  std::vector<std::string> lines{std::string(kJournalHeader)};
  for (const auto& step : steps) lines.push_back(step.name + '\t' + step.temp + '\t' + step.backup);
  const std::filesystem::path journal = Target(kJournalName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path temp = TempPath("journal", ".tmp");
    if (!WriteNewTextFile(temp, journal, lines, ByteOrderMark::Omit, 0600, {})) continue;
    const std::string failure = Rename(PathText(temp.filename()), kJournalName);
    if (!failure.empty()) {
      RemoveQuietly(temp);
      Fail(journal, "cannot put it in place: " + failure + "; no file of the site was changed");
    }
    Sync();
    return;
  }
  Fail(journal, "no free name for a temporary file beside it");
}

std::vector<SitePublisher::Step> SitePublisher::ReadJournal() {
  const std::filesystem::path path = Target(kJournalName);
  const std::optional<std::string> text = ReadRegularFile(
      path, kJournalLimit, "to undo an export that was cut off while it put its files in place");
  if (!text) return {};
  const auto damaged = [&path]() -> Error {
    return Error("The file " + PathText(path) +
                 " is not a journal this tool wrote, so an export that was cut off cannot be undone. "
                 "Check the site's files, remove it and export again.");
  };
  std::vector<Step> steps;
  std::string_view rest(*text);
  bool header = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (header) {
      if (line != kJournalHeader) throw damaged();
      header = false;
      continue;
    }
    const size_t first = line.find('\t');
    const size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) throw damaged();
    Step step{std::string(line.substr(0, first)), std::string(line.substr(first + 1, second - first - 1)),
              std::string(line.substr(second + 1))};
    // Only names of this folder, and only the tool's own temporary files.
    const bool plain = !step.name.empty() && step.name != "." && step.name != ".." &&
                       step.name.find_first_of("/\\") == std::string::npos;
    if (!plain || !IsTemporaryName(step.temp) || (!step.backup.empty() && !IsTemporaryName(step.backup)))
      throw damaged();
    steps.push_back(std::move(step));
  }
  if (header) throw damaged();
  return steps;
}

std::vector<std::string> SitePublisher::ListNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type;
    // Only files: a folder is nothing this tool made.
    if (it->is_symlink(type) || it->is_regular_file(type)) names.push_back(PathText(it->path().filename()));
  }
  return names;
}

bool SitePublisher::Exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(Target(name), ec));
}

std::string SitePublisher::KeepSecondName(const std::string& name, const std::string& second) {
  const FaultHook hook = faultHook.load();
  const std::filesystem::path from = Target(name);
  const std::filesystem::path to = Target(second);
  std::error_code ec;
  if (hook == nullptr || !hook("link", name)) {
    std::filesystem::create_hard_link(from, to, ec);  // a link in the file's place is linked, not followed
    if (!ec) return {};
  }
  if (hook != nullptr && hook("copy", name)) return "injected failure";
  const std::string failure = CopyWithOwnerAndMode(from, to);
  if (!failure.empty()) RemoveQuietly(to);
  return failure;
}

std::string SitePublisher::Rename(const std::string& from, const std::string& to) {
  const FaultHook hook = faultHook.load();
  if (hook != nullptr && hook("rename", to)) return "injected failure";
  return TryReplaceWithTemp(Target(from), Target(to));
}

void SitePublisher::RemoveFile(const std::string& name) { RemoveQuietly(Target(name)); }

void SitePublisher::Sync() {
#ifndef _WIN32
  SyncFolder(folder_);
#endif
}

}  // namespace marksend
