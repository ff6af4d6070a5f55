#include "publish/site_publisher.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "base/error.h"
#include "base/write_failure.h"
#include "publish/local_folder.h"
#include "publish/temporary_names.h"

namespace marksend {

namespace {

constexpr std::string_view kJournalHeader = "MARKSEND-JOURNAL 1";
constexpr size_t kJournalLimit = 1 << 16;  // a few lines per file of a run
constexpr const char* kUnchanged = "; no file of the site was changed";

std::atomic<SitePublisher::FaultHook> faultHook{nullptr};

bool Injected(std::string_view step, std::string_view name) {
  const SitePublisher::FaultHook hook = faultHook.load();
  return hook != nullptr && hook(step, name);
}

}  // namespace

SitePublisher::SitePublisher(SitePlace& place) : place_(place) {}

SitePublisher::SitePublisher(std::filesystem::path folder)
    : ownFolder_(std::make_unique<LocalFolder>(std::move(folder))), place_(*ownFolder_) {}

SitePublisher::~SitePublisher() {
  for (const auto& file : staged_) place_.Remove(file.temp);
}

void SitePublisher::SetFaultHook(FaultHook hook) { faultHook.store(hook); }

void SitePublisher::Lock() { place_.Lock(); }

void SitePublisher::RemoveLeftovers(const std::vector<std::string>& siteNames) {
  if (const std::optional<std::vector<Step>> cutOff = ReadJournal(siteNames)) {
    const FileOutcome undone = Undo(*cutOff);
    if (!undone.done())
      throw Error("An earlier export into the folder " + place_.DescribePlace() +
                  " was cut off while it put its files in place, and " + undone.why() +
                  ". Make that file writable (or move what is in its place) and export again.");
    place_.Remove(kJournalName);
    place_.Sync();
  }
  for (const auto& name : place_.ListFiles())
    if (IsTemporaryName(name, siteNames)) place_.Remove(name);
}

void SitePublisher::Stage(const std::string& name, const std::vector<std::string>& lines, ByteOrderMark mark,
                          Order order) {
  StageWith(name, order, [&](const std::string& temp) {
    return place_.WriteNew(temp, name, lines, mark, SitePlace::Access::AsReplaced);
  });
}

void SitePublisher::StageCopy(const std::string& name, const std::filesystem::path& source, Order order) {
  StageWith(name, order, [&](const std::string& temp) {
    return place_.WriteNewCopy(temp, name, source, SitePlace::Access::AsReplaced);
  });
}

void SitePublisher::StageWith(const std::string& name, Order order,
                              const std::function<bool(const std::string& temp)>& write) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = NewTemporaryName(name);
    if (write(temp)) {
      staged_.push_back({name, temp, order});
      return;
    }
  }
  throw WriteFailure(place_.Describe(name), "no free name for a temporary file beside it");
}

std::string SitePublisher::StagedName(const std::string& name) const {
  for (const auto& file : staged_)
    if (file.name == name) return file.temp;
  return {};
}

std::filesystem::path SitePublisher::StagedPath(const std::string& name) const {
  const std::string temp = StagedName(name);
  return ownFolder_ && !temp.empty() ? ownFolder_->Path(temp) : std::filesystem::path();
}

void SitePublisher::Publish() {
  std::vector<Step> steps;
  for (Order pass : {Order::First, Order::Last})
    for (const auto& file : staged_)
      if (file.order == pass) steps.push_back({file.name, file.temp, {}});
  try {
    KeepSecondNames(steps);
    WriteJournal(steps);
  } catch (const ConnectionLost& lost) {
    DropSecondNames(steps);
    throw ConnectionLost(lost.what() + std::string(kUnchanged) + ".");
  } catch (const Error&) {
    DropSecondNames(steps);
    throw;
  }
  PutInPlace(steps);
  staged_.clear();
  try {
    // The publish is done once its journal is gone; a journal that stays
    // would have the next run undo it, so then it is undone now.
    place_.Remove(kJournalName);
    if (place_.Exists(kJournalName)) {
      const FileOutcome undone = Undo(steps);
      if (undone.done()) DropSecondNames(steps);
      throw WriteFailure(
          place_.Describe(kJournalName),
          "cannot remove it" + (undone.done() ? std::string(kUnchanged)
                                              : "; " + undone.why() + ", which the next publish puts back"));
    }
  } catch (const ConnectionLost& lost) {
    LostWhileInPlace(lost);
  }
  place_.Sync();
  DropSecondNames(steps);
}

// Every old file gets its second name before anything changes, so that a
// publish that cannot keep one changes nothing.
void SitePublisher::KeepSecondNames(std::vector<Step>& steps) {
  for (auto& step : steps) {
    if (!place_.Exists(step.name)) continue;
    const std::string second = NewTemporaryName(step.name);
    const FileOutcome kept = KeepSecondName(step.name, second);
    if (!kept.done())
      throw WriteFailure(place_.Describe(step.name), "cannot keep the old file while the new one goes in (" +
                                                         kept.why() + ")" + kUnchanged);
    step.backup = second;
  }
}

void SitePublisher::DropSecondNames(const std::vector<Step>& steps) {
  for (const auto& step : steps)
    if (!step.backup.empty()) place_.Remove(step.backup);
}

FileOutcome SitePublisher::KeepSecondName(const std::string& name, const std::string& second) {
  if (!Injected("link", name)) {
    if (place_.Link(name, second).done()) return FileOutcome::Done();
  }
  if (Injected("copy", name)) return FileOutcome::Failed("injected failure");
  FileOutcome copied = place_.Copy(name, second);
  if (!copied.done()) place_.Remove(second);
  return copied;
}

void SitePublisher::PutInPlace(const std::vector<Step>& steps) {
  try {
    for (const auto& step : steps) {
      const FileOutcome renamed = Rename(step.temp, step.name);
      if (!renamed.done()) {
        const FileOutcome undone = Undo(steps);
        if (undone.done()) {
          place_.Remove(kJournalName);
          DropSecondNames(steps);
        }
        throw WriteFailure(place_.Describe(step.name),
                           "cannot replace it: " + renamed.why() +
                               (undone.done() ? std::string(kUnchanged)
                                              : "; " + undone.why() + ", which the next publish puts back"));
      }
      Injected("renamed", step.name);
    }
  } catch (const ConnectionLost& lost) {
    LostWhileInPlace(lost);
  }
}

void SitePublisher::LostWhileInPlace(const ConnectionLost& lost) const {
  throw ConnectionLost(std::string(lost.what()) +
                       " It was lost while the site's files went in place, so the site on " +
                       place_.DescribePlace() +
                       " may be partly replaced; the next publish puts it back, then publishes again.");
}

FileOutcome SitePublisher::Rename(const std::string& from, const std::string& to) {
  if (Injected("rename", to)) return FileOutcome::Failed("injected failure");
  return place_.Rename(from, to);
}

FileOutcome SitePublisher::Undo(const std::vector<Step>& steps) {
  std::string failure;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (place_.Exists(it->temp)) continue;  // never renamed: the old file is in place
    FileOutcome back = FileOutcome::Done();
    if (it->backup.empty()) {
      place_.Remove(it->name);
      if (place_.Exists(it->name)) back = FileOutcome::Failed("cannot be removed");
    } else if (place_.Exists(it->backup)) {
      back = Rename(it->backup, it->name);
    }  // else put back already, by an undo that was itself cut off
    if (!back.done() && failure.empty())
      failure =
          "the file " + place_.Describe(it->name) + " could not be put back as it was (" + back.why() + ")";
  }
  return failure.empty() ? FileOutcome::Done() : FileOutcome::Failed(failure);
}

void SitePublisher::WriteJournal(const std::vector<Step>& steps) {
  std::vector<std::string> lines{std::string(kJournalHeader)};
  for (const auto& step : steps) lines.push_back(step.name + '\t' + step.temp + '\t' + step.backup);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = NewTemporaryName("journal");
    if (!place_.WriteNew(temp, kJournalName, lines, ByteOrderMark::Omit, SitePlace::Access::OwnerOnly))
      continue;
    const FileOutcome renamed = Rename(temp, kJournalName);
    if (!renamed.done()) {
      place_.Remove(temp);
      throw WriteFailure(place_.Describe(kJournalName),
                         "cannot put it in place: " + renamed.why() + kUnchanged);
    }
    place_.Sync();
    return;
  }
  throw WriteFailure(place_.Describe(kJournalName), "no free name for a temporary file beside it");
}

std::optional<std::vector<SitePublisher::Step>> SitePublisher::ReadJournal(
    const std::vector<std::string>& siteNames) {
  const std::optional<std::string> text = place_.ReadSmallFile(
      kJournalName, kJournalLimit, "to undo an export that was cut off while it put its files in place");
  if (!text) return std::nullopt;
  const std::string journal = place_.Describe(kJournalName);
  const auto damaged = [&journal]() -> Error {
    return Error("The file " + journal +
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
    steps.push_back({std::string(line.substr(0, first)),
                     std::string(line.substr(first + 1, second - first - 1)),
                     std::string(line.substr(second + 1))});
  }
  if (header) throw damaged();
  // A journal is trusted only for the site's own files and the names this
  // tool gives them for a while: one that names anything else was planted,
  // and is refused before anything is touched.
  for (const Step& step : steps) {
    const bool siteFile = std::find(siteNames.begin(), siteNames.end(), step.name) != siteNames.end();
    const bool ownTemp = IsTemporaryNameOf(step.temp, step.name);
    if (siteFile && ownTemp && (step.backup.empty() || IsTemporaryNameOf(step.backup, step.name))) continue;
    const std::string& entry = !siteFile ? step.name : !ownTemp ? step.temp : step.backup;
    throw Error("The file " + journal + " names " + entry + ", which is not " +
                (siteFile ? "a name this tool gives " + step.name : std::string("one of the site's files")) +
                ": no publish of this tool wrote that journal, so nothing was undone or removed. Check the "
                "site's files, then remove " +
                journal + " and publish again.");
  }
  return steps;
}

}  // namespace marksend
