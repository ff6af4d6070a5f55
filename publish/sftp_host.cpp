#include "publish/sftp_host.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fstream>
#include <utility>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_failure.h"
#include "os/regular_file_reasons.h"
#include "publish/arrival.h"
#include "publish/sftp_packets.h"
#include "publish/sftp_writer.h"
#include "publish/stall_watch.h"
#include "publish/temporary_names.h"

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
struct HashDeleter {
  void operator()(unsigned char* h) const { ssh_clean_pubkey_hash(&h); }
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
using Hash = std::unique_ptr<unsigned char, HashDeleter>;
using File = std::unique_ptr<sftp_file_struct, FileDeleter>;
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesDeleter>;
using Dir = std::unique_ptr<sftp_dir_struct, DirDeleter>;
using Chars = std::unique_ptr<char, CharsDeleter>;

// What every SFTP server takes in one read or write; OpenSSH's (known by its
// extensions) takes up to 256 KiB, and each write waits for its answer, so
// fewer, larger ones are faster.
constexpr size_t kChunk = 32 * 1024;
constexpr size_t kOpenSshChunk = 128 * 1024;

}  // namespace

struct SftpHost::Connection {
  std::unique_ptr<ssh_session_struct, SessionDeleter> ssh;
  std::unique_ptr<sftp_session_struct, SftpDeleter> sftp;
  // After the session: it stops watching before the socket closes.
  std::unique_ptr<StallWatch> watch;
  std::optional<SftpPackets> packets;
  bool posixRename = false;
  bool hardlink = false;
  bool fsync = false;
  size_t chunk = kChunk;
};

SftpHost::SftpHost(const HostLogin& login) : login_(login), connection_(std::make_unique<Connection>()) {
  Connect();
  CheckHostKey();
  LogIn();
  OpenSftp();
  const Attributes folder(sftp_stat(connection_->sftp.get(), login_.folder.c_str()));
  if (!folder || folder->type != SSH_FILEXFER_TYPE_DIRECTORY)
    throw Error("The folder " + DescribePlace() +
                " is not there: " + (folder ? std::string("it is not a folder") : LastError()) +
                ". Make it on the host (or correct URL under [Publish]).");
}

SftpHost::~SftpHost() { lock_.Release(); }

void SftpHost::Connect() {
  connection_->ssh.reset(ssh_new());
  ssh_session ssh = connection_->ssh.get();
  if (ssh == nullptr) throw HostUnavailable("The SSH client could not be started.", HostFault::Other);
  const unsigned int port = static_cast<unsigned int>(login_.port);
  const long timeout = static_cast<long>(login_.stallLimit.count());
  const bool ownConfig = false;  // this user's ~/.ssh/config is not the school's setting
  ssh_options_set(ssh, SSH_OPTIONS_HOST, login_.host.c_str());
  ssh_options_set(ssh, SSH_OPTIONS_PORT, &port);
  if (!login_.user.empty()) ssh_options_set(ssh, SSH_OPTIONS_USER, login_.user.c_str());
  ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &ownConfig);
  ssh_options_set(ssh, SSH_OPTIONS_COMPRESSION, "yes");  // the documents shrink about tenfold
  // Each write waits for the host's answer: without this, every small packet
  // waits for the other side's delayed acknowledgement.
  const int noDelay = 1;
  ssh_options_set(ssh, SSH_OPTIONS_NODELAY, &noDelay);
  if (ssh_connect(ssh) != SSH_OK)
    throw HostUnavailable("Cannot reach the web host " + login_.Address() + ": " + ssh_get_error(ssh) + ".");
  // libssh's own waits for an answer start again after each of its timeouts:
  // the watch ends them once nothing has moved for the limit.
  connection_->watch = std::make_unique<StallWatch>(login_.stallLimit);
  connection_->watch->Watch(static_cast<SocketHandle>(ssh_get_fd(ssh)));
}

// The key before anything is offered: a host that is not the school's never
// sees the password.
void SftpHost::CheckHostKey() {
  ssh_session ssh = connection_->ssh.get();
  const std::string where = login_.Address();
  ssh_key serverKey = nullptr;
  if (ssh_get_server_publickey(ssh, &serverKey) != SSH_OK)
    throw HostUnavailable("The web host " + where + " showed no key: " + ssh_get_error(ssh) + ".");
  const Key keyHolder(serverKey);
  unsigned char* rawHash = nullptr;
  size_t hashLength = 0;
  if (ssh_get_publickey_hash(serverKey, SSH_PUBLICKEY_HASH_SHA256, &rawHash, &hashLength) != 0)
    throw HostUnavailable("The key of the web host " + where + " could not be read.");
  const Hash hash(rawHash);
  const Chars fingerprint(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash.get(), hashLength));
  if (!fingerprint) throw HostUnavailable("The key of the web host " + where + " could not be read.");
  const std::string shown = fingerprint.get();
  if (login_.hostKey.empty())
    throw HostUnavailable(
        "The web host " + where + " showed the key " + shown +
            ", and Config.ini pins none; nothing was sent. Check the key with the host's administrator, "
            "then write Host Key=" +
            shown + " under [Publish].",
        HostFault::KeyNotPinned, shown);
  if (shown != login_.hostKey)
    throw HostUnavailable(
        "The web host " + where + " showed the key " + shown + ", not the one Config.ini pins (" +
            login_.hostKey +
            "); nothing was sent. Another machine may answer in its place; if the host's key was "
            "changed, check the new one with its administrator and pin it.",
        HostFault::KeyMismatch, shown);
}

void SftpHost::LogIn() {
  ssh_session ssh = connection_->ssh.get();
  int auth = SSH_AUTH_ERROR;
  if (!login_.keyFile.empty()) {
    ssh_key privateKey = nullptr;
    if (ssh_pki_import_privkey_file(PathText(login_.keyFile).c_str(),
                                    login_.password.empty() ? nullptr : login_.password.c_str(), nullptr,
                                    nullptr, &privateKey) != SSH_OK)
      throw HostUnavailable("Cannot read the key file " + PathText(login_.keyFile) +
                                " (a protected key takes Password as its passphrase).",
                            HostFault::Other);
    const Key privateHolder(privateKey);
    auth = ssh_userauth_publickey(ssh, nullptr, privateKey);
  } else {
    auth = ssh_userauth_password(ssh, nullptr, login_.password.c_str());
  }
  if (auth == SSH_AUTH_ERROR && ssh_is_connected(ssh) == 0) CheckConnection();
  if (auth != SSH_AUTH_SUCCESS)
    throw HostUnavailable("The web host " + login_.Address() + " refused the login" +
                              (login_.keyFile.empty() ? std::string(" with the password")
                                                      : " with the key " + PathText(login_.keyFile)) +
                              "; check User, Password and Key File under [Publish].",
                          HostFault::LoginRefused);
}

void SftpHost::OpenSftp() {
  ssh_session ssh = connection_->ssh.get();
  connection_->sftp.reset(sftp_new(ssh));
  if (!connection_->sftp || sftp_init(connection_->sftp.get()) != SSH_OK) {
    CheckConnection();
    throw HostUnavailable("The web host " + login_.Address() +
                              " accepted the login but would not start SFTP for it (" + ssh_get_error(ssh) +
                              "). Ask the host to allow SFTP for this user, or write an ftps:// URL under "
                              "[Publish] if the host offers FTPS.",
                          HostFault::Other);
  }
  sftp_session sftp = connection_->sftp.get();
  connection_->packets.emplace(sftp, *connection_->watch, [this](const std::string& why) { Lost(why); });
  connection_->posixRename = sftp_extension_supported(sftp, "posix-rename@openssh.com", "1") != 0;
  connection_->hardlink = sftp_extension_supported(sftp, "hardlink@openssh.com", "1") != 0;
  connection_->fsync = sftp_extension_supported(sftp, "fsync@openssh.com", "1") != 0;
  if (connection_->posixRename) connection_->chunk = kOpenSshChunk;
}

bool SftpHost::Usable() const {
  return !connection_->watch->Stalled() && ssh_is_connected(connection_->ssh.get()) != 0;
}

void SftpHost::CheckConnection() const {
  if (connection_->watch && connection_->watch->Stalled()) Lost({});
  if (ssh_is_connected(connection_->ssh.get()) == 0) Lost(ssh_get_error(connection_->ssh.get()));
}

void SftpHost::Lost(const std::string& why) const {
  if (connection_->watch && connection_->watch->Stalled())
    throw ConnectionLost::Stalled(login_.Address(), login_.stallLimit);
  throw ConnectionLost::Of(login_.Address(), why);
}

std::string SftpHost::LastError() const {
  CheckConnection();
  const int code = sftp_get_error(connection_->sftp.get());
  if (code == SSH_FX_OK) return ssh_get_error(connection_->ssh.get());  // libssh's own failure
  return SftpStatusText(static_cast<std::uint32_t>(code));
}

bool SftpHost::Missing() const {
  CheckConnection();  // a lost connection leaves the last error as it was
  return sftp_get_error(connection_->sftp.get()) == SSH_FX_NO_SUCH_FILE;
}

bool SftpHost::CreateExclusive(const std::string& name, std::string_view bytes, int mode) {
  const File made(sftp_open(connection_->sftp.get(), Path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL,
                            static_cast<mode_t>(mode)));
  if (!made) {
    if (Exists(name)) return false;
    throw Error("Cannot make the file " + Describe(name) + ": " + LastError());
  }
  if (sftp_write(made.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    const std::string why = LastError();
    Remove(name);
    throw Error("Cannot write the file " + Describe(name) + ": " + why);
  }
  return true;
}

// Written whole under a name of its own, then renamed into place: OpenSSH's
// plain rename links the new name, which fails when it is taken. Where the
// server is not OpenSSH (its plain rename may replace), made exclusively and
// then written.
bool SftpHost::MakeLock(const std::string& name, const std::string& text) {
  if (!connection_->posixRename) return CreateExclusive(name, text, 0600);
  const std::string temp = NewTemporaryName("lock");
  if (!CreateExclusive(temp, text, 0600))
    throw Error("Cannot make the lock " + Describe(name) + ": " + temp + " is in the way");
  const bool renamed = sftp_rename(connection_->sftp.get(), Path(temp).c_str(), Path(name).c_str()) == SSH_OK;
  const std::string why = renamed ? std::string() : LastError();
  if (renamed) return true;
  Remove(temp);
  if (Exists(name)) return false;
  throw Error("Cannot make the lock " + Describe(name) + ": " + why + "; no file was changed.");
}

std::optional<HostLock::Host::Held> SftpHost::ReadLock(const std::string& name) {
  sftp_session sftp = connection_->sftp.get();
  const Attributes found(sftp_lstat(sftp, Path(name).c_str()));
  if (!found) {
    if (Missing()) return std::nullopt;
    throw Error("Cannot read the lock " + Describe(name) + ": " + LastError());
  }
  // A lock folder (an FTP host's) holds its holder's file; one without it
  // is being made, or was left so.
  std::string holder = name;
  Attributes held;
  if (found->type == SSH_FILEXFER_TYPE_DIRECTORY) {
    holder = name + "/" + HostLock::kHolderName;
    held.reset(sftp_lstat(sftp, Path(holder).c_str()));
    if (!held && !Missing()) throw Error("Cannot read the lock " + Describe(holder) + ": " + LastError());
    if (!held) return Held{};
  }
  const sftp_attributes written = held ? held.get() : found.get();
  // Anything else in its place is aged by its own time, and names nobody.
  if (written->type != SSH_FILEXFER_TYPE_REGULAR) return Held{{}, static_cast<std::int64_t>(written->mtime)};
  std::optional<std::string> text;
  try {
    text = ReadSmallFile(holder, 1024, "to see who holds the folder");
  } catch (const ConnectionLost&) {
    throw;
  } catch (const Error&) {
  }
  return Held{text.value_or(std::string()), static_cast<std::int64_t>(written->mtime)};
}

// The same text over the same bytes: the time changes, the text never reads
// shorter.
void SftpHost::RewriteLock(const std::string& name, const std::string& text) {
  const File lock(sftp_open(connection_->sftp.get(), Path(name).c_str(), O_WRONLY, 0));
  if (!lock || sftp_write(lock.get(), text.data(), text.size()) < 0) CheckConnection();
}

void SftpHost::RemoveLock(const std::string& name) {
  if (!Usable()) return;
  sftp_session sftp = connection_->sftp.get();
  const Attributes found(sftp_lstat(sftp, Path(name).c_str()));
  if (found && found->type == SSH_FILEXFER_TYPE_DIRECTORY) {
    sftp_unlink(sftp, Path(name + "/" + HostLock::kHolderName).c_str());
    sftp_rmdir(sftp, Path(name).c_str());
    return;
  }
  Remove(name);
}

std::optional<std::int64_t> SftpHost::HostTime(const std::string& probe) {
  sftp_session sftp = connection_->sftp.get();
  { const File made(sftp_open(sftp, Path(probe).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)); }
  const Attributes now(sftp_lstat(sftp, Path(probe).c_str()));
  if (!now) CheckConnection();
  Remove(probe);
  if (!now) return std::nullopt;
  return static_cast<std::int64_t>(now->mtime);
}

std::vector<std::pair<std::string, std::uint8_t>> SftpHost::Entries() {
  std::vector<std::pair<std::string, std::uint8_t>> entries;
  const Dir dir(sftp_opendir(connection_->sftp.get(), login_.folder.c_str()));
  if (!dir) throw Error("Cannot list the folder " + DescribePlace() + ": " + LastError());
  while (const Attributes entry{sftp_readdir(connection_->sftp.get(), dir.get())}) {
    const std::string name = entry->name ? entry->name : "";
    if (name != "." && name != "..") entries.emplace_back(name, entry->type);
  }
  if (sftp_dir_eof(dir.get()) == 0)
    throw Error("Cannot list the folder " + DescribePlace() + ": " + LastError());
  return entries;
}

std::vector<std::string> SftpHost::ListNames() {
  std::vector<std::string> names;
  for (const auto& [name, type] : Entries()) names.push_back(name);
  return names;
}

std::vector<std::string> SftpHost::ListFiles() {
  std::vector<std::string> names;
  for (const auto& [name, type] : Entries())
    if (type == SSH_FILEXFER_TYPE_REGULAR || type == SSH_FILEXFER_TYPE_SYMLINK) names.push_back(name);
  return names;
}

bool SftpHost::Exists(const std::string& name) {
  sftp_session sftp = connection_->sftp.get();
  if (Attributes(sftp_lstat(sftp, Path(name).c_str()))) return true;
  if (Missing()) return false;
  throw Error("Cannot tell whether " + Describe(name) + " is there: " + LastError());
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
    if (Missing()) return std::nullopt;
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
  if (!old) static_cast<void>(Exists(name));  // a failure other than a missing file is told there
  if (old && old->type == SSH_FILEXFER_TYPE_DIRECTORY)
    throw WriteFailure(Describe(name), "a folder of that name is in the way");
  return old && old->type == SSH_FILEXFER_TYPE_REGULAR ? static_cast<int>(old->permissions & 07777) : 0644;
}

bool SftpHost::TakesBytes() {
  const std::string probe = NewTemporaryName("room");
  bool taken = false;
  try {
    taken = CreateExclusive(probe, std::string(kRoomProbeBytes, '\0'), 0600);
    const Attributes arrived(taken ? sftp_lstat(connection_->sftp.get(), Path(probe).c_str()) : nullptr);
    taken = arrived && arrived->size == kRoomProbeBytes;
  } catch (const ConnectionLost&) {
    throw;
  } catch (const Error&) {
    taken = false;
  }
  Remove(probe);
  return taken;
}

bool SftpHost::Create(const std::string& temp, const std::string& name, Access access,
                      const std::function<void(const std::function<void(std::string_view)>& write)>& fill) {
  lock_.KeepFresh();
  sftp_session sftp = connection_->sftp.get();
  const int mode = ModeFor(name, access);
  File file(sftp_open(sftp, Path(temp).c_str(), O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(mode)));
  if (!file) {
    if (Exists(temp)) return false;
    throw WriteFailure(Describe(name), "cannot create a temporary file beside it: " + LastError());
  }
  try {
    SftpWriter writer(*connection_->packets,
                      std::string_view(static_cast<const char*>(ssh_string_data(file->handle)),
                                       ssh_string_len(file->handle)),
                      connection_->chunk, Describe(name));
    fill([&](std::string_view bytes) {
      // A long upload keeps its lock: libssh's own requests only once every
      // write sent has been answered.
      if (lock_.Due()) {
        writer.Drain();
        lock_.KeepFresh();
      }
      writer.Write(bytes);
    });
    const std::uint64_t written = writer.Finish();
    if (connection_->fsync && sftp_fsync(file.get()) != SSH_OK)
      throw WriteFailure(Describe(name), "the host could not flush it to disk: " + LastError());
    const Attributes arrived(sftp_fstat(file.get()));
    if (!arrived) CheckConnection();
    CheckArrived(Describe(name), written,
                 arrived ? std::optional<std::uint64_t>(arrived->size) : std::nullopt);
    if (sftp_close(file.release()) != SSH_OK)
      throw WriteFailure(Describe(name), "closing it on the host failed: " + LastError());
    // The host's umask may have narrowed the mode it was made with.
    if (sftp_chmod(sftp, Path(temp).c_str(), static_cast<mode_t>(mode)) != SSH_OK)
      throw WriteFailure(Describe(name), "cannot set its permissions: " + LastError());
    return true;
  } catch (const HostFailure&) {
    // The connection gone, or the lock taken over: the next publish removes temp.
    file.reset();
    Remove(temp);
    throw;
  } catch (const Error& e) {
    file.reset();
    // Before the partly written file goes: with it, a full disk is still full.
    const bool takesBytes = TakesBytes();
    Remove(temp);
    UploadFailed(Describe(name), e.what(), takesBytes);
  }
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

FileOutcome SftpHost::Extension(const char* request, const std::string& first, const std::string& second) {
  // Between libssh's own requests, which have all been answered by then.
  SftpPackets& packets = *connection_->packets;
  const std::uint32_t id = packets.NextId();
  packets.Send(SftpPackets::kExtended, id, {request, Path(first), Path(second)});
  const auto [answered, code] = packets.ReadStatus();
  if (answered != id) packets.Lost("the host answered a request this tool did not send");
  return code == SSH_FX_OK ? FileOutcome::Done() : FileOutcome::Failed(SftpStatusText(code));
}

FileOutcome SftpHost::Link(const std::string& name, const std::string& second) {
  lock_.KeepFresh();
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
  // Read whole before the copy is written: libssh's reads may not go out
  // while this tool's writes wait for their answers.
  std::string bytes;
  {
    const File from(sftp_open(sftp, Path(name).c_str(), O_RDONLY, 0));
    if (!from) return FileOutcome::Failed(LastError());
    std::vector<char> buffer(kChunk);
    for (ssize_t n; (n = sftp_read(from.get(), buffer.data(), buffer.size())) != 0;) {
      if (n < 0) return FileOutcome::Failed(LastError());
      bytes.append(buffer.data(), static_cast<size_t>(n));
    }
  }
  try {
    const bool made =
        Create(copy, name, Access::AsReplaced, [&](const auto& write) { write(std::string_view(bytes)); });
    return made ? FileOutcome::Done() : FileOutcome::Failed("its second name is taken");
  } catch (const HostFailure&) {
    throw;
  } catch (const Error& e) {
    return FileOutcome::Failed(e.what());
  }
}

FileOutcome SftpHost::Rename(const std::string& from, const std::string& to) {
  lock_.KeepFresh();
  if (connection_->posixRename) return Extension("posix-rename@openssh.com", from, to);
  // Without the extension a server's plain rename must replace the file
  // itself (as vsftpd's and ProFTPD's SFTP do); one that refuses says so here.
  if (sftp_rename(connection_->sftp.get(), Path(from).c_str(), Path(to).c_str()) != SSH_OK)
    return FileOutcome::Failed(LastError());
  return FileOutcome::Done();
}

void SftpHost::Remove(const std::string& name) {
  if (Usable()) sftp_unlink(connection_->sftp.get(), Path(name).c_str());
}

}  // namespace marksend
