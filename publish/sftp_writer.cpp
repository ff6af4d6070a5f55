#include "publish/sftp_writer.h"

#include <libssh/sftp.h>

#include <algorithm>

#include "base/write_failure.h"

namespace marksend {

SftpWriter::SftpWriter(SftpPackets& packets, std::string_view handle, std::size_t chunk, std::string file)
    : packets_(packets), handle_(handle), chunk_(chunk), file_(std::move(file)) {}

void SftpWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t take = std::min(bytes.size(), chunk_ - piece_.size());
    piece_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (piece_.size() == chunk_) Send();
  }
}

void SftpWriter::Drain() {
  while (!waiting_.empty()) ReadAnswer();
  if (refused_ != SSH_FX_OK)
    throw WriteFailure(file_, "writing it on the host failed: " + SftpStatusText(refused_));
}

std::uint64_t SftpWriter::Finish() {
  if (!piece_.empty()) Send();
  Drain();
  return written_;
}

void SftpWriter::Send() {
  if (waiting_.size() >= kInFlight) ReadAnswer();
  if (refused_ != SSH_FX_OK) Drain();
  std::string tail;  // SSH_FXP_WRITE after the handle: offset, data
  PutU32(tail, static_cast<std::uint32_t>(written_ >> 32));
  PutU32(tail, static_cast<std::uint32_t>(written_ & 0xffffffffu));
  PutU32(tail, static_cast<std::uint32_t>(piece_.size()));
  tail += piece_;
  const std::uint32_t id = packets_.NextId();
  packets_.Send(SftpPackets::kWrite, id, {handle_}, tail);
  waiting_.insert(id);
  written_ += piece_.size();
  piece_.clear();
}

void SftpWriter::ReadAnswer() {
  const auto [id, code] = packets_.ReadStatus();
  if (waiting_.erase(id) == 0) packets_.Lost("the host answered a request this tool did not send");
  if (code != SSH_FX_OK && refused_ == SSH_FX_OK) refused_ = code;
}

}  // namespace marksend
