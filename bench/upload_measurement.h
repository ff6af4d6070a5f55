// The upload's speed: an exported site published to OpenSSH's sshd on a
// loopback port (as the tests start it) by the tool, against curl -T sending
// the same files over SFTP in one connection with nothing staged or put in
// place. Both compress; each figure is the median of the runs, the two kinds
// taking turns. Linux only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace marksend::bench {

struct UploadFigures {
  int size = 0;               // students
  std::uint64_t bytes = 0;    // the site's files
  double publishSeconds = 0;  // marksend, over a site already there (the nightly case)
  double curlSeconds = 0;     // curl -T of the same files
};

UploadFigures MeasureUpload(int size, const std::filesystem::path& site, int runs);

void PrintUploadTable(std::FILE* out, const std::vector<UploadFigures>& uploads);

}  // namespace marksend::bench
