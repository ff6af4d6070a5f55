// The upload against a host folder that is not to be trusted and a network
// that fails, over every host of site_upload_fixture.h: one table of
// conditions, each met while export "b" is published over site "a". Each
// must end the publish by itself with a message that says only what is
// known (that no file of the site was changed only when none was; when the
// connection died during the renames, that the site may be partly replaced
// and that the next publish puts it back; none of the words that told a
// school nothing), with the host's kind of failure where it has one. The
// next publish over a sound connection then leaves exactly "b" on the host,
// with nothing of the failed one beside it.
#ifndef _WIN32  // servers, proxies and mounts of this machine
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "export/site_files.h"
#include "export/site_upload.h"
#include "os/folder_lock.h"
#include "publish/local_folder.h"
#include "publish/lock_holder.h"
#include "publish/site_publisher.h"
#include "site_upload_fixture.h"
#include "support/delaying_proxy.h"
#include "support/lookup_answer.h"
#include "support/test_support.h"

namespace marksend {
namespace {

// How long a publish may take before the test ends it by cutting its link: a
// bound for the test, far beyond any publish here.
constexpr auto kBound = std::chrono::seconds(120);
// The stall rows' limit on a host that shows no progress.
constexpr auto kStallLimit = std::chrono::seconds(3);

// Words that told a school nothing it could act on.
const char* const kMisleading[] = {"answered out of turn", "SFTP status 0", "holds no of its",
                                   "offers no SFTP"};

// The names whose files differ between two listings of a folder, for
// failures that would otherwise print every byte of the site.
std::string Differences(const std::map<std::string, std::string>& now,
                        const std::map<std::string, std::string>& expected) {
  std::string names;
  for (const auto& [name, bytes] : now)
    if (!expected.count(name) || expected.at(name) != bytes)
      names += " " + name + (expected.count(name) ? "" : " (new)");
  for (const auto& [name, bytes] : expected)
    if (!now.count(name)) names += " " + name + " (gone)";
  return "differing:" + names;
}

// What one publish came to.
struct Attempt {
  bool published = false;
  std::string message;
  std::optional<HostFault> fault;
  bool endedByItself = true;
};

// Counts the publishes that are keeping the old files' second names, each of
// which happens under the lock: two at once means two passed the lock.
std::atomic<int> holders{0};
std::atomic<bool> heldTogether{false};
bool CountHolders(std::string_view step, std::string_view) {
  if (step != "link") return false;
  if (++holders > 1) heldTogether = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  --holders;
  return false;
}

// The step of the publisher at which a row's proxy fails, and how.
test::DelayingProxy* proxyToFail = nullptr;
std::string failAtStep;
int failAtCount = 0;
bool stallInstead = false;
bool FailTheProxyAtStep(std::string_view step, std::string_view) {
  if (proxyToFail != nullptr && step == failAtStep && --failAtCount == 0) {
    if (stallInstead)
      proxyToFail->Stall();
    else
      proxyToFail->CutNow();
  }
  return false;
}

class HostileHost : public SiteUploadFixture {
 protected:
  // Publishes school over login; a publish that has not ended after kBound is
  // ended by cutting proxy.
  Attempt TryPublish(const std::string& school, const HostLogin& login,
                     test::DelayingProxy* proxy = nullptr) {
    Attempt attempt;
    const auto run = [&] {
      try {
        PublishSite(work_ / school, *Connect(login));
        attempt.published = true;
      } catch (const HostFailure& e) {
        attempt.message = e.what();
        attempt.fault = e.fault();
      } catch (const std::exception& e) {
        attempt.message = e.what();
      }
    };
    if (proxy == nullptr) {
      run();
      return attempt;
    }
    std::future<void> done = std::async(std::launch::async, run);
    const bool ended = done.wait_for(kBound) == std::future_status::ready;
    if (!ended) proxy->CutNow();
    done.wait();
    attempt.endedByItself = ended;
    return attempt;
  }

  // The site's own files on the host, by name.
  std::map<std::string, std::string> SiteFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& name : SiteFileNames())
      if (std::filesystem::exists(host_ / name)) files[name] = test::ReadFile(host_ / name);
    return files;
  }

  // The publish failed, by itself, saying only what is known.
  void ExpectOnlyWhatIsKnown(const Attempt& attempt, const std::map<std::string, std::string>& siteBefore) {
    EXPECT_FALSE(attempt.published);
    EXPECT_TRUE(attempt.endedByItself) << "the test had to cut the link to end the publish";
    for (const char* words : kMisleading)
      EXPECT_EQ(attempt.message.find(words), std::string::npos) << attempt.message;
    if (attempt.message.find("no file of the site was changed") != std::string::npos) {
      EXPECT_TRUE(SiteFiles() == siteBefore) << Differences(SiteFiles(), siteBefore) << "\n"
                                             << attempt.message;
    }
    if (std::filesystem::exists(host_ / SitePublisher::kJournalName)) {
      EXPECT_NE(attempt.message.find("partly replaced"), std::string::npos) << attempt.message;
      EXPECT_NE(attempt.message.find("the next publish puts it back"), std::string::npos) << attempt.message;
      const std::string answer = test::AnswerSource(LookUp());
      EXPECT_TRUE(answer == "a" || answer == "b" || answer == "updating") << answer;
    }
  }

  // Over a sound connection the next publish leaves exactly "b".
  void ExpectTheNextPublishIsClean() {
    const Attempt next = TryPublish("b", Login());
    EXPECT_TRUE(next.published) << "the next publish: " << next.message;
    EXPECT_TRUE(HostFiles() == Expected("b")) << Differences(HostFiles(), Expected("b"));
    EXPECT_EQ(test::AnswerSource(LookUp()), "b");
  }

  // Site "a" alone on the host, whatever an earlier row left there, put in
  // place beside the server as a local publish does: each row starts from
  // it, so that none is judged by another's leftovers.
  void ResetHost() {
    for (const auto& entry : std::filesystem::directory_iterator(host_))
      std::filesystem::remove_all(entry.path());
    test::WriteFile(host_ / kRulesName, kSchoolRules);
    LocalFolder folder(host_);
    PublishSite(work_ / "a", folder);
    if (GetParam() != UploadHost::Sftp && GetParam() != UploadHost::Folder)
      test::Run("chown -R marksend-ftp-test '" + host_.string() + "'", "/");
  }

  void Plant(const std::string& name, const std::string& text) const { test::WriteFile(host_ / name, text); }

  // A journal on the host that no publish wrote: refused with a message that
  // names the entry, and nothing on the host touched.
  void PlantedJournal(const std::string& entry,
                      const std::vector<std::pair<std::string, std::string>>& planted) {
    for (const auto& [name, text] : planted) Plant(name, text);
    const auto before = Files(host_);
    const Attempt attempt = TryPublish("b", Login());
    EXPECT_FALSE(attempt.published);
    EXPECT_NE(attempt.message.find("names " + entry), std::string::npos) << attempt.message;
    EXPECT_TRUE(Files(host_) == before) << Differences(Files(host_), before);
    // What the school does next: removes the journal and its own files.
    for (const auto& [name, text] : planted) std::filesystem::remove(host_ / name);
    ExpectTheNextPublishIsClean();
  }

  // Two publishes start at once over a lock a killed publish of another
  // machine left long ago, one of them behind a link slower by each of
  // delays in turn (so that its steps fall at every point between the
  // other's): never do both hold the lock at once, one of them publishes,
  // and the other is told the folder is busy.
  void TwoTakersOfAStaleLock(const std::vector<std::chrono::microseconds>& delays) {
    ResetHost();
    SitePublisher::SetFaultHook(CountHolders);
    for (const std::chrono::microseconds delay : delays) {
      SCOPED_TRACE("the second behind a link slower by " + std::to_string(delay.count()) +
                   " microseconds each way");
      Plant(FolderLock::kFileName, "another-machine 1\n");
      std::filesystem::last_write_time(
          host_ / FolderLock::kFileName,
          std::filesystem::file_time_type::clock::now() - kHostLockStale - std::chrono::minutes(1));
      test::DelayingProxy slow(Login().port, delay);
      HostLogin delayed = Login();
      delayed.port = slow.port();
      heldTogether = false;
      std::latch start(2);
      Attempt attempts[2];
      const auto take = [&](int i, const HostLogin& login) {
        try {
          const std::unique_ptr<SitePlace> place = Connect(login);
          start.arrive_and_wait();
          PublishSite(work_ / "b", *place);
          attempts[i].published = true;
        } catch (const HostFailure& e) {
          attempts[i].message = e.what();
          attempts[i].fault = e.fault();
        } catch (const std::exception& e) {
          attempts[i].message = e.what();
        }
      };
      std::thread first(take, 0, Login());
      std::thread second(take, 1, delayed);
      first.join();
      second.join();
      EXPECT_FALSE(heldTogether) << "two publishes held the host's lock at once";
      EXPECT_TRUE(attempts[0].published || attempts[1].published) << attempts[0].message << "\n"
                                                                  << attempts[1].message;
      for (const Attempt& attempt : attempts) {
        if (!attempt.published) {
          EXPECT_EQ(attempt.fault, HostFault::Busy) << attempt.message;
        }
      }
      EXPECT_TRUE(HostFiles() == Expected("b")) << Differences(HostFiles(), Expected("b"));
    }
    SitePublisher::SetFaultHook(nullptr);
    ExpectTheNextPublishIsClean();
  }

  // The connection cut, or stalled, once that many bytes have gone one way.
  void FailedAfterBytes(std::uint64_t bytes, bool towardsServer, bool stall) {
    SCOPED_TRACE(std::string(stall ? "stalled" : "cut") + " after " + std::to_string(bytes) +
                 " bytes towards " + (towardsServer ? "the host" : "this machine"));
    test::DelayingProxy proxy(Login().port, std::chrono::microseconds(0));
    if (stall)
      proxy.StallAfter(bytes, towardsServer);
    else
      proxy.CutAfter(bytes, towardsServer);
    HostLogin login = Login();
    login.port = proxy.port();
    login.stallLimit = kStallLimit;
    const auto before = SiteFiles();
    const Attempt attempt = TryPublish("b", login, &proxy);
    ExpectOnlyWhatIsKnown(attempt, before);
    if (stall) {
      EXPECT_EQ(attempt.fault, HostFault::Unreachable) << attempt.message;
      EXPECT_NE(attempt.message.find(std::to_string(kStallLimit.count()) + " seconds"), std::string::npos)
          << attempt.message;
    }
    ExpectTheNextPublishIsClean();
  }

  // The connection cut, or stalled, at a step of the publish: before
  // keeping the first old file's second name, after a number of renames.
  void FailedAtStep(const std::string& step, int count, bool stall) {
    SCOPED_TRACE(std::string(stall ? "stalled" : "cut") + " at " + step + " " + std::to_string(count));
    ResetHost();
    test::DelayingProxy proxy(Login().port, std::chrono::microseconds(0));
    HostLogin login = Login();
    login.port = proxy.port();
    login.stallLimit = kStallLimit;
    proxyToFail = &proxy;
    failAtStep = step;
    failAtCount = count;
    stallInstead = stall;
    SitePublisher::SetFaultHook(FailTheProxyAtStep);
    const auto before = SiteFiles();
    const Attempt attempt = TryPublish("b", login, &proxy);
    SitePublisher::SetFaultHook(nullptr);
    proxyToFail = nullptr;
    ExpectOnlyWhatIsKnown(attempt, before);
    if (step == "renamed") {
      EXPECT_TRUE(std::filesystem::exists(host_ / SitePublisher::kJournalName));
      EXPECT_NE(attempt.message.find("partly replaced"), std::string::npos) << attempt.message;
    }
    if (stall) {
      EXPECT_EQ(attempt.fault, HostFault::Unreachable) << attempt.message;
    }
    ExpectTheNextPublishIsClean();
  }

  // A small file system as the host folder, holding site "a" and room for
  // less than half of "b" beside it: the publish is told the host's disk is
  // full, and takes away all it put there. Unmounted when the object goes.
  class SmallDisk {
   public:
    explicit SmallDisk(const std::filesystem::path& folder) : folder_(folder) {}
    ~SmallDisk() {
      if (!mounted_) return;
      // The FTP server's session may still be in the folder for a moment.
      for (int i = 0; i < 50 && test::Run("umount '" + folder_.string() + "'", "/").exitCode != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      test::Run("umount -l '" + folder_.string() + "' 2>/dev/null", "/");
    }
    // Why it cannot be mounted here; nullopt when it is.
    std::optional<std::string> Mount(std::uint64_t size, const std::string& owner) {
      if (::geteuid() != 0) return "mounting a file system needs root";
      const test::RunResult r = test::Run("mount -t tmpfs -o size=" + std::to_string(size) +
                                              ",mode=755 marksend-test '" + folder_.string() + "'",
                                          "/");
      if (r.exitCode != 0) return "mount -t tmpfs failed: " + r.err;
      mounted_ = true;
      if (!owner.empty()) test::Run("chown " + owner + " '" + folder_.string() + "'", "/");
      return std::nullopt;
    }
    std::uint64_t Free() const {
      struct statvfs fs {};
      ::statvfs(folder_.c_str(), &fs);
      return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    }

   private:
    std::filesystem::path folder_;
    bool mounted_ = false;
  };

  void FullDisk() {
    ResetHost();
    FullDiskOnce();
    ExpectTheNextPublishIsClean();  // on the host folder itself again
  }
  void FullDiskOnce() {
    const auto site = Files(host_);
    std::uint64_t siteSize = 0;
    for (const auto& [name, bytes] : site) siteSize += bytes.size();
    std::uint64_t newSize = 0;
    for (const auto& name : SiteFileNames()) newSize += std::filesystem::file_size(work_ / "b" / name);
    const std::uint64_t page = 4096;
    const std::uint64_t size = (siteSize + newSize / 2) / page * page + 16 * page;
    SmallDisk disk(host_);
    if (const auto why =
            disk.Mount(size, GetParam() == UploadHost::Sftp ? std::string() : "marksend-ftp-test")) {
      std::cout << "The full-disk row is skipped here: " << *why << "\n";
      RecordProperty("full_disk_row", "skipped: " + *why);
      return;
    }
    for (const auto& [name, bytes] : site) Plant(name, bytes);
    // Room for a little more than the site "a" needs, less than "b" needs.
    test::WriteFile(host_ / "filler", std::string(disk.Free() - newSize / 2, 'x'));
    test::Run("chown -R marksend-ftp-test '" + host_.string() + "' 2>/dev/null", "/");
    const auto before = Files(host_);
    const std::uint64_t free = disk.Free();
    const Attempt attempt = TryPublish("b", Login());
    EXPECT_FALSE(attempt.published);
    EXPECT_EQ(attempt.fault, HostFault::DiskFull) << attempt.message;
    EXPECT_NE(attempt.message.find("the web host's disk is full"), std::string::npos) << attempt.message;
    EXPECT_TRUE(Files(host_) == before)
        << "the failed publish left something on the host: " << Differences(Files(host_), before);
    EXPECT_EQ(disk.Free(), free);
  }
};

TEST_P(HostileHost, EachConditionEndsThePublishSayingWhatIsKnownAndTheNextPublishIsClean) {
  Publish("a");
  // The bytes a whole publish sends each way, for the rows that fail after
  // some of them.
  std::uint64_t up = 0;
  std::uint64_t down = 0;
  if (OverNetwork()) {
    test::DelayingProxy counting(Login().port, std::chrono::microseconds(0));
    HostLogin login = Login();
    login.port = counting.port();
    ASSERT_TRUE(TryPublish("b", login, &counting).published);
    up = counting.BytesToServer();
    down = counting.BytesToClient();
  }
  struct Row {
    const char* what;
    bool overNetworkOnly;
    std::function<void()> run;
  };
  const Row rows[] = {
      {"a journal naming a file that is not the site's", false,
       [&] {
         PlantedJournal(
             "school-notice.html",
             {{"school-notice.html", "<p>the school's notice</p>"},
              {SitePublisher::kJournalName,
               "MARKSEND-JOURNAL 1\nschool-notice.html\t.htmarksend-school-notice.html.7.1.tmp\t\n"}});
       }},
      {"a journal naming the school's own page, with a planted second name", false,
       [&] {
         PlantedJournal("index.php", {{"index.php", "<?php echo 'the school'; ?>"},
                                      {".htmarksend-index.php.7.2.tmp", "<?php echo 'planted'; ?>"},
                                      {SitePublisher::kJournalName,
                                       "MARKSEND-JOURNAL 1\nindex.php\t.htmarksend-index.php.7.1.tmp\t"
                                       ".htmarksend-index.php.7.2.tmp\n"}});
       }},
      {"a stale lock taken by two publishes at once", true,
       [&] {
         using std::chrono::microseconds;
         TwoTakersOfAStaleLock(
             {microseconds(200), microseconds(1000), microseconds(5000), microseconds(20000)});
       }},
      {"the connection cut after some bytes towards the host", true,
       [&] {
         for (const std::uint64_t bytes : {up / 4, up * 3 / 4}) FailedAfterBytes(bytes, true, false);
       }},
      {"the connection cut after some bytes towards this machine", true,
       [&] {
         for (const std::uint64_t bytes : {down / 3, down * 2 / 3}) FailedAfterBytes(bytes, false, false);
       }},
      {"the connection cut while the files go in place", true, [&] { FailedAtStep("renamed", 2, false); }},
      {"the connection stalled while the files are sent", true,
       [&] { FailedAfterBytes(up / 2, true, true); }},
      {"the connection stalled before the files go in place", true, [&] { FailedAtStep("link", 1, true); }},
      {"the host's disk full", true, [&] { FullDisk(); }},
  };
  for (const Row& row : rows) {
    if (row.overNetworkOnly && !OverNetwork()) continue;
    SCOPED_TRACE(row.what);
    row.run();
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostileHost,
                         ::testing::Values(UploadHost::Folder, UploadHost::Sftp, UploadHost::Vsftpd,
                                           UploadHost::Proftpd, UploadHost::PureFtpd),
                         UploadHostName);

}  // namespace
}  // namespace marksend

#endif
