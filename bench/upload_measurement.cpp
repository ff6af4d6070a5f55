#include "bench/upload_measurement.h"

#include <algorithm>
#include <chrono>

#include "base/error.h"
#include "export/site_files.h"
#include "export/site_upload.h"
#include "publish/sftp_host.h"
#include "support/ssh_server.h"
#include "support/test_support.h"

namespace marksend::bench {

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double Seconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

UploadFigures MeasureUpload(int size, const std::filesystem::path& site, int runs) {
  test::SshServer sshd;
  test::TempDir work;
  std::filesystem::create_directory(work / "host");
  std::filesystem::create_directory(work / "curl");
  HostLogin login;
  login.host = "127.0.0.1";
  login.port = sshd.port();
  login.user = sshd.user();
  login.keyFile = sshd.ClientKey();
  login.hostKey = sshd.HostKeyFingerprint();
  login.folder = (work / "host").string() + "/";
  const auto publish = [&] {
    SftpHost host(login);
    PublishSite(site, host);
  };
  publish();  // the site is there before the timed runs, as on a host every night

  UploadFigures figures;
  figures.size = size;
  std::string files;
  for (const auto& name : SiteFileNames()) {
    figures.bytes += std::filesystem::file_size(site / name);
    files += (files.empty() ? "" : ",") + (site / name).string();
  }
  const std::string curl = "curl -s -S --compressed-ssh --key '" + sshd.ClientKey().string() +
                           "' --pubkey '" + sshd.ClientKey().string() + ".pub' --hostpubsha256 '" +
                           sshd.HostKeyFingerprint().substr(7) + "=' -u '" + sshd.user() + ":' -T '{" +
                           files + "}' 'sftp://127.0.0.1:" + std::to_string(sshd.port()) +
                           (work / "curl").string() + "/'";
  std::vector<double> ours, theirs;
  for (int run = 0; run < runs; ++run) {
    std::fprintf(stderr, "marksend-bench: %d students: upload run %d of %d\n", size, run + 1, runs);
    ours.push_back(Seconds(publish));
    theirs.push_back(Seconds([&] {
      const test::RunResult r = test::Run(curl, work.path());
      if (r.exitCode != 0) throw Error("curl -T failed: " + r.err);
    }));
  }
  for (const auto& name : SiteFileNames()) {
    if (name == kRulesName || name == kLookupIndexName) continue;  // merged, and named for the host
    if (test::ReadFile(work / "host" / name) != test::ReadFile(site / name) ||
        test::ReadFile(work / "curl" / name) != test::ReadFile(site / name))
      throw Error("the uploaded " + name + " differs from the exported one");
  }
  figures.publishSeconds = Median(ours);
  figures.curlSeconds = Median(theirs);
  return figures;
}

void PrintUploadTable(std::FILE* out, const std::vector<UploadFigures>& uploads) {
  if (uploads.empty()) return;
  std::fprintf(out,
               "\n| students | site MB | marksend --publish-only s | curl -T s | ratio "
               "|\n|---:|---:|---:|---:|---:|\n");
  for (const auto& u : uploads)
    std::fprintf(out, "| %d | %.1f | %.2f | %.2f | %.2f |\n", u.size, static_cast<double>(u.bytes) / 1e6,
                 u.publishSeconds, u.curlSeconds, u.publishSeconds / u.curlSeconds);
}

}  // namespace marksend::bench
