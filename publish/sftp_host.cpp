#include "publish/sftp_host.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <deque>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_failure.h"
#include "os/folder_lock.h"
#include "os/processes.h"
#include "os/regular_file_reasons.h"
#include "publish/lock_holder.h"

namespace marksend {

namespace {

struct SessionDeleter {
  void operator()(ssh_session s) const {
    ssh_disconnect(s);
    ssh_free(s);
  }
};
struct SftpDeleter {
  void operator()(sftp_session s) const { sftp_free(s); }
};
struct KeyDeleter {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
struct FileDeleter {
  void operator()(sftp_file f) const { sftp_close(f); }
};
struct AttributesDeleter {
  void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
struct DirDeleter {
  void operator()(sftp_dir d) const { sftp_closedir(d); }
};
struct CharsDeleter {
  void operator()(char* c) const { ssh_string_free_char(c); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyDeleter>;
using File = std::unique_ptr<sftp_file_struct, FileDeleter>;
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesDeleter>;
using Dir = std::unique_ptr<sftp_dir_struct, DirDeleter>;
using Chars = std::unique_ptr<char, CharsDeleter>;

// What every SFTP server takes in one read or write; OpenSSH's (known by its
// extensions) takes up to 256 KiB, and each write waits for its answer, so
// fewer, larger ones are faster.
constexpr size_t kChunk = 32 * 1024;
constexpr size_t kOpenSshChunk = 128 * 1024;
constexpr uint8_t kFxpWrite = 6;
constexpr uint8_t kFxpExtended = 200;
constexpr size_t kWritesInFlight = 16;
constexpr uint8_t kFxpStatus = 101;

std::string ErrorText(int code) {
  switch (code) {
    case SSH_FX_NO_SUCH_FILE:
      return "no such file or folder";
    case SSH_FX_PERMISSION_DENIED:
      return "permission denied";
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
      return "the connection was lost";
    case SSH_FX_OP_UNSUPPORTED:
      return "the host does not do that";
    default:
      return "the host refused (SFTP status " + std::to_string(code) + ")";
  }
}

void PutU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}
uint32_t GetU32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
         static_cast<uint32_t>(in[2]) << 8 | in[3];
}

}  // namespace

struct SftpHost::Connection {
  std::unique_ptr<ssh_session_struct, SessionDeleter> ssh;
  std::unique_ptr<sftp_session_struct, SftpDeleter> sftp;
  bool posixRename = false;
  bool hardlink = false;
  bool fsync = false;
  size_t chunk = kChunk;
  uint32_t extensionId = 0x7f000000u;  // far from the ids libssh's own requests take
};

SftpHost::SftpHost(const SftpLogin& login)
    : where_((login.user.empty() ? "" : login.user + "@") + login.host + ":" + std::to_string(login.port)),
      folder_(login.folder),
      connection_(std::make_unique<Connection>()) {
  connection_->ssh.reset(ssh_new());
  ssh_session ssh = connection_->ssh.get();
  if (ssh == nullptr) throw HostUnavailable("The SSH client could not be started.", HostFault::Other);
  const unsigned int port = static_cast<unsigned int>(login.port);
  const long timeout = 30;
  const bool ownConfig = false;  // this user's ~/.ssh/config is not the school's setting
  ssh_options_set(ssh, SSH_OPTIONS_HOST, login.host.c_str());
  ssh_options_set(ssh, SSH_OPTIONS_PORT, &port);
  if (!login.user.empty()) ssh_options_set(ssh, SSH_OPTIONS_USER, login.user.c_str());
  ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &ownConfig);
  ssh_options_set(ssh, SSH_OPTIONS_COMPRESSION, "yes");  // the documents shrink about tenfold
  // Each write waits for the host's answer: without this, every small packet
  // waits for the other side's delayed acknowledgement.
  const int noDelay = 1;
  ssh_options_set(ssh, SSH_OPTIONS_NODELAY, &noDelay);
  if (ssh_connect(ssh) != SSH_OK)
    throw HostUnavailable("Cannot reach the web host " + where_ + ": " + ssh_get_error(ssh) + ".");

  // The key before anything is offered: a host that is not the school's
  // never sees the password.
  ssh_key serverKey = nullptr;
  if (ssh_get_server_publickey(ssh, &serverKey) != SSH_OK)
    throw HostUnavailable("The web host " + where_ + " showed no key: " + ssh_get_error(ssh) + ".");
  const Key keyHolder(serverKey);
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  if (ssh_get_publickey_hash(serverKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0)
    throw HostUnavailable("The key of the web host " + where_ + " could not be read.");
  const Chars fingerprint(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength));
  ssh_clean_pubkey_hash(&hash);
  if (!fingerprint) throw HostUnavailable("The key of the web host " + where_ + " could not be read.");
  const std::string shown = fingerprint.get();
  if (login.hostKey.empty())
    throw HostUnavailable(
        "The web host " + where_ + " showed the key " + shown +
            ", and Config.ini pins none; nothing was sent. Check the key with the host's administrator, "
            "then write Host Key=" +
            shown + " under [Publish].",
        HostFault::KeyNotPinned, shown);
  if (shown != login.hostKey)
    throw HostUnavailable(
        "The web host " + where_ + " showed the key " + shown + ", not the one Config.ini pins (" +
            login.hostKey +
            "); nothing was sent. Another machine may answer in its place; if the host's key was "
            "changed, check the new one with its administrator and pin it.",
        HostFault::KeyMismatch, shown);

  int auth = SSH_AUTH_ERROR;
  if (!login.keyFile.empty()) {
    ssh_key privateKey = nullptr;
    if (ssh_pki_import_privkey_file(PathText(login.keyFile).c_str(),
                                    login.password.empty() ? nullptr : login.password.c_str(), nullptr,
                                    nullptr, &privateKey) != SSH_OK)
      throw HostUnavailable("Cannot read the key file " + PathText(login.keyFile) +
                                " (a protected key takes Password as its passphrase).",
                            HostFault::Other);
    const Key privateHolder(privateKey);
    auth = ssh_userauth_publickey(ssh, nullptr, privateKey);
  } else {
    auth = ssh_userauth_password(ssh, nullptr, login.password.c_str());
  }
  if (auth != SSH_AUTH_SUCCESS)
    throw HostUnavailable("The web host " + where_ + " refused the login" +
                              (login.keyFile.empty() ? std::string(" with the password")
                                                     : " with the key " + PathText(login.keyFile)) +
                              "; check User, Password and Key File under [Publish].",
                          HostFault::LoginRefused);

  connection_->sftp.reset(sftp_new(ssh));
  if (!connection_->sftp || sftp_init(connection_->sftp.get()) != SSH_OK)
    throw HostUnavailable("The web host " + where_ + " offers no SFTP: " + ssh_get_error(ssh) + ".");
  sftp_session sftp = connection_->sftp.get();
  connection_->posixRename = sftp_extension_supported(sftp, "posix-rename@openssh.com", "1") != 0;
  connection_->hardlink = sftp_extension_supported(sftp, "hardlink@openssh.com", "1") != 0;
  connection_->fsync = sftp_extension_supported(sftp, "fsync@openssh.com", "1") != 0;
  if (connection_->posixRename) connection_->chunk = kOpenSshChunk;

  const Attributes folder(sftp_stat(sftp, folder_.c_str()));
  if (!folder || folder->type != SSH_FILEXFER_TYPE_DIRECTORY)
    throw Error("The folder " + DescribePlace() +
                " is not there: " + (folder ? std::string("it is not a folder") : LastError()) +
                ". Make it on the host (or correct URL under [Publish]).");
}

SftpHost::~SftpHost() {
  if (locked_) sftp_unlink(connection_->sftp.get(), Path(FolderLock::kFileName).c_str());
}

std::string SftpHost::Describe(const std::string& name) const { return "sftp://" + where_ + Path(name); }

std::string SftpHost::DescribePlace() const { return "sftp://" + where_ + folder_; }

std::string SftpHost::LastError() const { return ErrorText(sftp_get_error(connection_->sftp.get())); }

void SftpHost::Lock() {
  if (locked_) return;
  sftp_session sftp = connection_->sftp.get();
  const std::string lock = Path(FolderLock::kFileName);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const File made(sftp_open(sftp, lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (made) {
      // Who holds it, so that a publish of this machine knows one it killed.
      const std::string holder = LockHolderText();
      sftp_write(made.get(), holder.data(), holder.size());
      locked_ = true;
      lockTouched_ = std::chrono::steady_clock::now();
      return;
    }
    const Attributes held(sftp_lstat(sftp, lock.c_str()));
    if (!held)
      throw Error("Cannot make the lock file " + Describe(FolderLock::kFileName) + ": " + LastError() +
                  "; no file was changed.");
    // How old the lock is by the host's own clock: the time of a file made now.
    const std::string probe = ".htmarksend-lock." + std::to_string(ProcessId()) + ".1.tmp";
    { const File probeFile(sftp_open(sftp, Path(probe).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)); }
    const Attributes now(sftp_lstat(sftp, Path(probe).c_str()));
    sftp_unlink(sftp, Path(probe).c_str());
    const auto stale = static_cast<uint32_t>(std::chrono::seconds(kLockStale).count());
    if ((!now || now->mtime < held->mtime + stale) && !HolderEnded())
      throw HostFailure(HostFault::Busy, "Another publish is writing into " + DescribePlace() +
                                             "; no file was changed. Try again when it has finished.");
    // A killed publish's: moved aside (only one taker can), then made anew.
    const std::string aside = ".htmarksend-lock." + std::to_string(ProcessId()) + ".2.tmp";
    if (sftp_rename(sftp, lock.c_str(), Path(aside).c_str()) == SSH_OK)
      sftp_unlink(sftp, Path(aside).c_str());
  }
  throw HostFailure(HostFault::Busy, "Another publish is writing into " + DescribePlace() +
                                         "; no file was changed. Try again when it has finished.");
}

bool SftpHost::HolderEnded() {
  std::optional<std::string> text;
  try {
    text = ReadSmallFile(FolderLock::kFileName, 1024, "to see who holds the folder");
  } catch (const Error&) {
    return false;
  }
  return text && LockHolderEnded(*text);
}

bool SftpHost::LockDue() const {
  return locked_ && std::chrono::steady_clock::now() - lockTouched_ >= std::chrono::seconds(30);
}

void SftpHost::TouchLock() {
  if (!LockDue()) return;
  const File lock(
      sftp_open(connection_->sftp.get(), Path(FolderLock::kFileName).c_str(), O_WRONLY | O_TRUNC, 0));
  const std::string holder = LockHolderText();
  if (lock) sftp_write(lock.get(), holder.data(), holder.size());
  lockTouched_ = std::chrono::steady_clock::now();
}

std::vector<std::string> SftpHost::ListFiles() {
  std::vector<std::string> names;
  const Dir dir(sftp_opendir(connection_->sftp.get(), folder_.c_str()));
  if (!dir) return names;
  while (const Attributes entry{sftp_readdir(connection_->sftp.get(), dir.get())}) {
    const std::string name = entry->name ? entry->name : "";
    if (name == "." || name == "..") continue;
    if (entry->type == SSH_FILEXFER_TYPE_REGULAR || entry->type == SSH_FILEXFER_TYPE_SYMLINK)
      names.push_back(name);
  }
  return names;
}

bool SftpHost::Exists(const std::string& name) {
  return Attributes(sftp_lstat(connection_->sftp.get(), Path(name).c_str())) != nullptr;
}

FileStatus SftpHost::Status(const std::string& name) {
  const Attributes attributes(sftp_stat(connection_->sftp.get(), Path(name).c_str()));
  if (!attributes) throw Error("Cannot examine the file " + Describe(name) + ": " + LastError());
  // SFTP shows no file number; the grade viewer then leaves it unchecked.
  return {attributes->size, static_cast<std::int64_t>(attributes->mtime), 0};
}

std::optional<std::string> SftpHost::ReadSmallFile(const std::string& name, std::size_t limit,
                                                   const std::string& purpose) {
  using namespace regular_file;
  sftp_session sftp = connection_->sftp.get();
  const Attributes attributes(sftp_lstat(sftp, Path(name).c_str()));
  if (!attributes) {
    if (sftp_get_error(sftp) == SSH_FX_NO_SUCH_FILE) return std::nullopt;
    Refuse(Describe(name), purpose, LastError());
  }
  if (attributes->type == SSH_FILEXFER_TYPE_SYMLINK) Refuse(Describe(name), purpose, kLink);
  if (attributes->type != SSH_FILEXFER_TYPE_REGULAR) Refuse(Describe(name), purpose, kNotFile);
  if (attributes->size > limit) Refuse(Describe(name), purpose, TooLarge(limit));
  const File file(sftp_open(sftp, Path(name).c_str(), O_RDONLY, 0));
  if (!file) Refuse(Describe(name), purpose, LastError());
  std::string text;
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t n = sftp_read(file.get(), buffer.data(), buffer.size());
    if (n < 0) Refuse(Describe(name), purpose, LastError());
    if (n == 0) break;
    text.append(buffer.data(), static_cast<size_t>(n));
    if (text.size() > limit) Refuse(Describe(name), purpose, TooLarge(limit));
  }
  return text;
}

int SftpHost::ModeFor(const std::string& name, Access access) {
  if (access == Access::OwnerOnly) return 0600;
  const Attributes old(sftp_lstat(connection_->sftp.get(), Path(name).c_str()));
  if (old && old->type == SSH_FILEXFER_TYPE_DIRECTORY)
    throw WriteFailure(Describe(name), "a folder of that name is in the way");
  return old && old->type == SSH_FILEXFER_TYPE_REGULAR ? static_cast<int>(old->permissions & 07777) : 0644;
}

bool SftpHost::Create(const std::string& temp, const std::string& name, Access access,
                      const std::function<void(const std::function<void(std::string_view)>& write)>& fill) {
  TouchLock();
  sftp_session sftp = connection_->sftp.get();
  const int mode = ModeFor(name, access);
  File file(sftp_open(sftp, Path(temp).c_str(), O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(mode)));
  if (!file) {
    if (Exists(temp)) return false;
    throw WriteFailure(Describe(name), "cannot create a temporary file beside it: " + LastError());
  }
  struct RemoveUnlessDone {
    sftp_session sftp;
    std::string path;
    ~RemoveUnlessDone() {
      if (!path.empty()) sftp_unlink(sftp, path.c_str());
    }
  } remove{sftp, Path(temp)};
  // Writes go out several at a time, their answers read as they come (libssh
  // 0.10 waits for each): the file's handle and offsets are this code's.
  const std::string_view handle(static_cast<const char*>(ssh_string_data(file->handle)),
                                ssh_string_len(file->handle));
  uint64_t written = 0;
  std::deque<uint32_t> waiting;
  const auto answered = [&] {
    const auto status = ReadStatus();
    if (!status || status->first != waiting.front())
      throw WriteFailure(Describe(name), "writing it on the host failed: the host answered out of turn");
    waiting.pop_front();
    if (status->second != SSH_FX_OK)
      throw WriteFailure(Describe(name),
                         "writing it on the host failed: " + ErrorText(static_cast<int>(status->second)));
  };
  std::string piece;
  const auto send = [&] {
    if (waiting.size() >= kWritesInFlight) answered();
    if (LockDue()) {
      // A long upload keeps its lock: libssh's own requests only once every
      // write sent here has been answered.
      while (!waiting.empty()) answered();
      TouchLock();
    }
    std::string offset;
    PutU32(offset, static_cast<uint32_t>(written >> 32));
    PutU32(offset, static_cast<uint32_t>(written & 0xffffffffu));
    std::string data;
    PutU32(data, static_cast<uint32_t>(piece.size()));
    data += piece;
    const uint32_t id = ++connection_->extensionId;
    // SSH_FXP_WRITE: handle, offset, data.
    if (!SendRequest(kFxpWrite, id, {handle}, offset + data))
      throw WriteFailure(Describe(name), "writing it on the host failed: the connection was lost");
    waiting.push_back(id);
    written += piece.size();
    piece.clear();
  };
  fill([&](std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t take = std::min(bytes.size(), connection_->chunk - piece.size());
      piece.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (piece.size() == connection_->chunk) send();
    }
  });
  if (!piece.empty()) send();
  while (!waiting.empty()) answered();
  if (connection_->fsync && sftp_fsync(file.get()) != SSH_OK)
    throw WriteFailure(Describe(name), "the host could not flush it to disk: " + LastError());
  // Every byte arrived, whatever a server that drops writes would say.
  const Attributes arrived(sftp_fstat(file.get()));
  if (!arrived || arrived->size != written)
    throw WriteFailure(Describe(name), "the host holds " + (arrived ? std::to_string(arrived->size) : "no") +
                                           " of its " + std::to_string(written) + " bytes");
  if (sftp_close(file.release()) != SSH_OK)
    throw WriteFailure(Describe(name), "closing it on the host failed: " + LastError());
  // The host's umask may have narrowed the mode it was made with.
  if (sftp_chmod(sftp, Path(temp).c_str(), static_cast<mode_t>(mode)) != SSH_OK)
    throw WriteFailure(Describe(name), "cannot set its permissions: " + LastError());
  remove.path.clear();
  return true;
}

bool SftpHost::WriteNew(const std::string& temp, const std::string& name,
                        const std::vector<std::string>& lines, ByteOrderMark mark, Access access) {
  return Create(temp, name, access, [&](const auto& write) { LayOutLines(lines, mark, write); });
}

bool SftpHost::WriteNewCopy(const std::string& temp, const std::string& name,
                            const std::filesystem::path& source, Access access) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw WriteFailure(Describe(name), "cannot read " + PathText(source));
  return Create(temp, name, access, [&](const auto& write) {
    std::vector<char> buffer(64 * 1024);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      write(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
    if (!in.eof()) throw WriteFailure(Describe(name), "cannot read " + PathText(source));
  });
}

bool SftpHost::SendRequest(uint8_t type, uint32_t id, const std::vector<std::string_view>& fields,
                           std::string_view tail) {
  std::string body(1, static_cast<char>(type));
  PutU32(body, id);
  for (const std::string_view field : fields) {
    PutU32(body, static_cast<uint32_t>(field.size()));
    body += field;
  }
  body += tail;
  std::string packet;
  PutU32(packet, static_cast<uint32_t>(body.size()));
  packet += body;
  return ssh_channel_write(connection_->sftp->channel, packet.data(), static_cast<uint32_t>(packet.size())) ==
         static_cast<int>(packet.size());
}

std::optional<std::pair<uint32_t, uint32_t>> SftpHost::ReadStatus() {
  ssh_channel channel = connection_->sftp->channel;
  const auto read = [&](unsigned char* into, size_t count) {
    for (size_t got = 0; got < count;) {
      const int n =
          ssh_channel_read_timeout(channel, into + got, static_cast<uint32_t>(count - got), 0, 30000);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  unsigned char head[4];
  if (!read(head, sizeof head)) return std::nullopt;
  const uint32_t length = GetU32(head);
  if (length < 9 || length > 65536) return std::nullopt;
  std::vector<unsigned char> reply(length);
  if (!read(reply.data(), length) || reply[0] != kFxpStatus) return std::nullopt;
  return std::make_pair(GetU32(&reply[1]), GetU32(&reply[5]));
}

FileOutcome SftpHost::Extension(const char* request, const std::string& first, const std::string& second) {
  // libssh 0.10 sends these two requests of OpenSSH's only in its server: the
  // packet is written and its status read here, between libssh's own
  // requests, which have all been answered by then.
  const uint32_t id = ++connection_->extensionId;
  const std::string from = Path(first);
  const std::string to = Path(second);
  if (!SendRequest(kFxpExtended, id, {request, from, to}))
    return FileOutcome::Failed("the connection was lost");
  const auto status = ReadStatus();
  if (!status || status->first != id) return FileOutcome::Failed("the host answered out of turn");
  return status->second == SSH_FX_OK ? FileOutcome::Done()
                                     : FileOutcome::Failed(ErrorText(static_cast<int>(status->second)));
}

FileOutcome SftpHost::Link(const std::string& name, const std::string& second) {
  TouchLock();
  if (!connection_->hardlink) return FileOutcome::Failed("the host makes no hard links");
  return Extension("hardlink@openssh.com", name, second);
}

FileOutcome SftpHost::Copy(const std::string& name, const std::string& copy) {
  sftp_session sftp = connection_->sftp.get();
  const Attributes attributes(sftp_lstat(sftp, Path(name).c_str()));
  if (!attributes) return FileOutcome::Failed(LastError());
  if (attributes->type == SSH_FILEXFER_TYPE_SYMLINK) {
    const Chars target(sftp_readlink(sftp, Path(name).c_str()));
    if (!target || sftp_symlink(sftp, target.get(), Path(copy).c_str()) != SSH_OK)
      return FileOutcome::Failed(LastError());
    return FileOutcome::Done();
  }
  if (attributes->type != SSH_FILEXFER_TYPE_REGULAR) return FileOutcome::Failed("it is not a file");
  const File from(sftp_open(sftp, Path(name).c_str(), O_RDONLY, 0));
  if (!from) return FileOutcome::Failed(LastError());
  try {
    const bool made = Create(copy, name, Access::AsReplaced, [&](const auto& write) {
      std::vector<char> buffer(kChunk);
      for (;;) {
        const ssize_t n = sftp_read(from.get(), buffer.data(), buffer.size());
        if (n < 0) throw Error(LastError());
        if (n == 0) break;
        write(std::string_view(buffer.data(), static_cast<size_t>(n)));
      }
    });
    return made ? FileOutcome::Done() : FileOutcome::Failed("its second name is taken");
  } catch (const Error& e) {
    return FileOutcome::Failed(e.what());
  }
}

FileOutcome SftpHost::Rename(const std::string& from, const std::string& to) {
  TouchLock();
  if (connection_->posixRename) return Extension("posix-rename@openssh.com", from, to);
  // Without the extension a server's plain rename must replace the file
  // itself (as vsftpd's and ProFTPD's SFTP do); one that refuses says so here.
  if (sftp_rename(connection_->sftp.get(), Path(from).c_str(), Path(to).c_str()) != SSH_OK)
    return FileOutcome::Failed(LastError());
  return FileOutcome::Done();
}

void SftpHost::Remove(const std::string& name) { sftp_unlink(connection_->sftp.get(), Path(name).c_str()); }

}  // namespace marksend
