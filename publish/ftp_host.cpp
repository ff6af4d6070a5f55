#include "publish/ftp_host.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <istream>
#include <sstream>
#include <thread>
#include <utility>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_failure.h"
#include "formats/text_file_writer.h"
#include "os/folder_lock.h"
#include "os/processes.h"
#include "os/regular_file_reasons.h"
#include "publish/lock_holder.h"

namespace marksend {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CommandList = std::unique_ptr<curl_slist, ListDeleter>;

// What libcurl's own messages hold is the host's last answer or the
// library's reason; neither ever holds the password.
std::string Reason(CURLcode code, const char* buffer) {
  return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct Limited {
  std::string* bytes;
  std::size_t limit;
  bool over = false;
};
size_t AppendLimited(char* data, size_t size, size_t count, void* target) {
  auto* into = static_cast<Limited*>(target);
  if (into->bytes->size() + size * count > into->limit) {
    into->over = true;
    return 0;
  }
  into->bytes->append(data, size * count);
  return size * count;
}

size_t ReadFrom(char* buffer, size_t size, size_t count, void* source) {
  auto* in = static_cast<std::istream*>(source);
  in->read(buffer, static_cast<std::streamsize>(size * count));
  if (in->bad()) return CURL_READFUNC_ABORT;
  return static_cast<size_t>(in->gcount());
}

// The mode a listing's "-rw-r--r--" shows.
int ModeOf(const std::string& permissions) {
  int mode = 0;
  for (size_t i = 1; i < 10 && i < permissions.size(); ++i)
    if (permissions[i] != '-') mode |= 1 << (9 - i);
  return mode;
}

}  // namespace

struct FtpHost::Connection {
  std::unique_ptr<CURL, EasyDeleter> easy;
  // Holds the kept connection between requests.
  std::unique_ptr<CURLM, MultiDeleter> multi;
  FtpLogin login;
  std::string base;  // scheme://host:port, the folder's URL path after it
  std::string folderPath;
  char error[CURL_ERROR_SIZE] = {};

  // A request on path (below the folder; empty: the folder itself) over the
  // kept connection, the login and its checks set anew.
  CURL* Prepare(const std::string& path) {
    CURL* c = easy.get();
    curl_easy_reset(c);  // keeps the connection
    error[0] = '\0';
    const std::string url = base + folderPath + Escaped(path);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // What libcurl would print of a request without a body.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Discard);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
    // A stalled data connection (the server gone) ends the request too.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Set apart from the URL, which messages may show.
    curl_easy_setopt(c, CURLOPT_USERNAME, login.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, login.password.c_str());
    if (login.tls) {
      // Explicit TLS before the login; the certificate and the host's name
      // are verified (libcurl's defaults, kept).
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      if (!login.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, PathText(login.caFile).c_str());
    }
    return c;
  }

  // Runs the prepared request. Not curl_easy_perform: libcurl 7.88 may
  // notice a passive data connection's connect only at its one-second wait,
  // a second lost on every file; here the wait is short.
  CURLcode Perform() {
    CURL* c = easy.get();
    if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      int left = 0;
      if (CURLMsg* message = curl_multi_info_read(multi.get(), &left);
          message && message->msg == CURLMSG_DONE) {
        result = message->data.result;
        break;
      }
      curl_multi_poll(multi.get(), nullptr, 0, 10, nullptr);
    }
    curl_multi_remove_handle(multi.get(), c);
    return result;
  }

  static std::string Escaped(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t slash = path.find('/', start);
      const std::string part =
          path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      char* escaped = curl_easy_escape(nullptr, part.c_str(), static_cast<int>(part.size()));
      if (escaped != nullptr) out += escaped;
      curl_free(escaped);
      if (slash == std::string::npos) break;
      out += '/';
      start = slash + 1;
    }
    return out;
  }
};

FtpHost::FtpHost(const FtpLogin& login)
    : where_((login.user.empty() ? "" : login.user + "@") + login.host + ":" + std::to_string(login.port)),
      scheme_(login.tls ? "ftps://" : "ftp://"),
      folder_(login.folder),
      connection_(std::make_unique<Connection>()) {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  connection_->easy.reset(started == CURLE_OK ? curl_easy_init() : nullptr);
  connection_->multi.reset(started == CURLE_OK ? curl_multi_init() : nullptr);
  if (!connection_->easy || !connection_->multi)
    throw HostUnavailable("The FTP client could not be started.", HostFault::Other);
  connection_->login = login;
  const std::string host = login.host.find(':') != std::string::npos ? "[" + login.host + "]" : login.host;
  // libcurl's ftps:// is implicit TLS; explicit TLS is ftp:// with USE_SSL.
  connection_->base = "ftp://" + host + ":" + std::to_string(login.port);
  connection_->folderPath = Connection::Escaped(folder_);

  // Logs in and enters the folder.
  CURL* c = connection_->Prepare({});
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  const CURLcode code = connection_->Perform();
  if (code == CURLE_OK) return;
  const std::string why = Reason(code, connection_->error);
  switch (code) {
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      throw Error("The folder " + DescribePlace() + " is not there (" + why +
                  "). Make it on the host (or correct URL under [Publish]).");
    case CURLE_LOGIN_DENIED:
      throw HostUnavailable(
          "The web host " + where_ +
              " refused the login with the password; check User and Password under [Publish].",
          HostFault::LoginRefused);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      throw HostUnavailable("The web host " + where_ + " could not be verified (" + why +
                            "); nothing was sent. Its certificate must be signed by an authority this "
                            "machine trusts (or the one CA File under [Publish] names) and name the host "
                            "as URL writes it.");
    case CURLE_USE_SSL_FAILED:
      throw HostUnavailable("The web host " + where_ +
                            " offers no TLS (AUTH TLS); nothing was sent. Ask the host for FTPS or SFTP.");
    default:
      throw HostUnavailable("Cannot reach the web host " + where_ + ": " + why + ".");
  }
}

FtpHost::~FtpHost() {
  if (locked_)
    Commands({std::string("DELE ") + FolderLock::kFileName + "/" + kHolderName,
              std::string("RMD ") + FolderLock::kFileName});
}

std::string FtpHost::Describe(const std::string& name) const { return scheme_ + where_ + folder_ + name; }

std::string FtpHost::DescribePlace() const { return scheme_ + where_ + folder_; }

std::optional<std::string> FtpHost::Commands(const std::vector<std::string>& commands) {
  listing_.reset();
  CommandList list;
  for (const auto& command : commands) {
    curl_slist* longer = curl_slist_append(list.get(), command.c_str());
    if (longer == nullptr) return std::string("out of memory");
    static_cast<void>(list.release());
    list.reset(longer);
  }
  CURL* c = connection_->Prepare({});
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  // After the folder is entered, so that the names are the folder's.
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, list.get());
  const CURLcode code = connection_->Perform();
  if (code == CURLE_OK) return std::nullopt;
  return Reason(code, connection_->error);
}

const std::map<std::string, FtpHost::Entry>& FtpHost::List() {
  if (listing_) return *listing_;
  std::string text;
  CURL* c = connection_->Prepare({});
  // "-a": the files whose names start with a dot, which the publish's are.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "LIST -a");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
  const CURLcode code = connection_->Perform();
  if (code != CURLE_OK)
    throw Error("Cannot list the folder " + DescribePlace() + ": " + Reason(code, connection_->error));
  std::map<std::string, Entry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "perms links owner group size month day time name": the name is what
    // follows the eighth field and its spaces.
    size_t at = 0;
    for (int field = 0; field < 8 && at != std::string::npos; ++field) {
      at = line.find_first_not_of(' ', at);
      if (at != std::string::npos) at = line.find(' ', at);
    }
    if (at == std::string::npos) continue;
    std::string name = line.substr(
        line.find_first_not_of(' ', at) == std::string::npos ? line.size() : line.find_first_not_of(' ', at));
    Entry entry;
    entry.type = line[0] == 'd' ? 'd' : line[0] == 'l' ? 'l' : line[0] == '-' ? '-' : '?';
    entry.mode = ModeOf(line.substr(0, 10));
    if (entry.type == 'l') name = name.substr(0, name.find(" -> "));
    if (name.empty() || name == "." || name == "..") continue;
    entries[name] = entry;
  }
  listing_ = std::move(entries);
  return *listing_;
}

void FtpHost::Lock() {
  if (locked_) return;
  const std::string lock = FolderLock::kFileName;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Commands({"MKD " + lock})) {
      locked_ = true;
      lockTouched_ = std::chrono::steady_clock::now();
      // Who holds it, so that a publish of this machine knows one it killed.
      Store(lock + "/" + kHolderName, LockHolderText());
      return;
    }
    const auto& entries = List();
    const auto held = entries.find(lock);
    if (held == entries.end())
      throw Error("Cannot make the lock folder " + Describe(lock) +
                  ": the host refused; no file was changed. Check that the login may write there.");
    const Entry heldEntry = held->second;
    if (!LockStale(heldEntry))
      throw HostFailure(HostFault::Busy, "Another publish is writing into " + DescribePlace() +
                                             "; no file was changed. Try again when it has finished.");
    // A killed publish's: moved aside (only one taker can), then removed.
    const std::string aside = ".htmarksend-lock." + std::to_string(ProcessId()) + ".tmp";
    if (!Commands({"RNFR " + lock, "RNTO " + aside})) {
      if (heldEntry.type == 'd')
        Commands({"DELE " + aside + "/" + kHolderName, "RMD " + aside});
      else
        Commands({"DELE " + aside});
    }
  }
  throw HostFailure(HostFault::Busy, "Another publish is writing into " + DescribePlace() +
                                         "; no file was changed. Try again when it has finished.");
}

bool FtpHost::LockStale(const Entry& lock) {
  // A lock folder holds its holder's file; another place's lock is a file.
  const std::string holder =
      lock.type == 'd' ? std::string(FolderLock::kFileName) + "/" + kHolderName : FolderLock::kFileName;
  std::optional<FileStatus> held = Examine(holder);
  if (!held && lock.type == 'd') {
    // Made a moment ago, its holder's file not yet written; or left so.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    held = Examine(holder);
    if (!held) return true;
  }
  if (!held) return false;
  std::string text;
  if (!Fetch(holder, 1024, text) && LockHolderEnded(text)) return true;
  // How old the lock is by the host's own clock: the time of a file made now.
  const std::string probe = ".htmarksend-lock." + std::to_string(ProcessId()) + ".probe.tmp";
  if (Store(probe, "")) return false;
  const std::optional<FileStatus> now = Examine(probe);
  Remove(probe);
  return now && now->mtime >= held->mtime + std::chrono::seconds(kLockStale).count();
}

void FtpHost::TouchLock() {
  if (!locked_ || std::chrono::steady_clock::now() - lockTouched_ < std::chrono::seconds(30)) return;
  Store(std::string(FolderLock::kFileName) + "/" + kHolderName, LockHolderText());
  lockTouched_ = std::chrono::steady_clock::now();
}

std::vector<std::string> FtpHost::ListFiles() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : List())
    if (entry.type == '-' || entry.type == 'l') names.push_back(name);
  return names;
}

bool FtpHost::Exists(const std::string& name) { return List().count(name) != 0; }

std::optional<FileStatus> FtpHost::Examine(const std::string& name) {
  CURL* c = connection_->Prepare(name);
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_FILETIME, 1L);  // MDTM, beside SIZE
  if (connection_->Perform() != CURLE_OK) return std::nullopt;
  curl_off_t size = -1;
  curl_off_t time = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  curl_easy_getinfo(c, CURLINFO_FILETIME_T, &time);
  if (size < 0 || time < 0) return std::nullopt;
  // FTP shows no file number; the grade viewer then leaves it unchecked.
  return FileStatus{static_cast<std::uint64_t>(size), static_cast<std::int64_t>(time), 0};
}

FileStatus FtpHost::Status(const std::string& name) {
  const std::optional<FileStatus> status = Examine(name);
  if (!status)
    throw Error("Cannot examine the file " + Describe(name) + ": " + Reason(CURLE_OK, connection_->error));
  return *status;
}

std::optional<std::string> FtpHost::Fetch(const std::string& name, std::size_t limit, std::string& bytes) {
  bytes.clear();
  Limited into{&bytes, limit};
  CURL* c = connection_->Prepare(name);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendLimited);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &into);
  const CURLcode code = connection_->Perform();
  if (into.over) return regular_file::TooLarge(limit);
  if (code != CURLE_OK) return Reason(code, connection_->error);
  return std::nullopt;
}

std::optional<std::string> FtpHost::ReadSmallFile(const std::string& name, std::size_t limit,
                                                  const std::string& purpose) {
  using namespace regular_file;
  const auto& entries = List();
  const auto found = entries.find(name);
  if (found == entries.end()) return std::nullopt;
  if (found->second.type == 'l') Refuse(Describe(name), purpose, kLink);
  if (found->second.type != '-') Refuse(Describe(name), purpose, kNotFile);
  std::string text;
  if (const auto why = Fetch(name, limit, text)) Refuse(Describe(name), purpose, *why);
  return text;
}

std::optional<std::string> FtpHost::Store(const std::string& name, const std::string& bytes) {
  listing_.reset();
  std::istringstream in(bytes);
  CURL* c = connection_->Prepare(name);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFrom);
  curl_easy_setopt(c, CURLOPT_READDATA, static_cast<std::istream*>(&in));
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  const CURLcode code = connection_->Perform();
  if (code == CURLE_OK) return std::nullopt;
  return Reason(code, connection_->error);
}

int FtpHost::ModeFor(const std::string& name, Access access) {
  if (access == Access::OwnerOnly) return 0600;
  const auto& entries = List();
  const auto old = entries.find(name);
  if (old != entries.end() && old->second.type == 'd')
    throw WriteFailure(Describe(name), "a folder of that name is in the way");
  return old != entries.end() && old->second.type == '-' ? old->second.mode : 0644;
}

bool FtpHost::Create(const std::string& temp, const std::string& name, Access access,
                     const std::string& bytes) {
  TouchLock();
  const int mode = ModeFor(name, access);
  // FTP makes no file exclusively; the publisher's temporary names are its
  // own under the lock, so one already there is a leftover it is told of.
  if (Exists(temp)) return false;
  if (const auto why = Store(temp, bytes)) {
    Remove(temp);
    throw WriteFailure(Describe(name), "writing it on the host failed: " + *why);
  }
  // Every byte arrived, whatever a server that drops writes would say.
  const std::optional<FileStatus> arrived = Examine(temp);
  if (!arrived || arrived->size != bytes.size()) {
    Remove(temp);
    throw WriteFailure(Describe(name), "the host holds " + (arrived ? std::to_string(arrived->size) : "no") +
                                           " of its " + std::to_string(bytes.size()) + " bytes");
  }
  // The server's umask decides a new file's mode; a server that takes no
  // SITE CHMOD keeps its own, which a web host sets readable by its server.
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
  Commands({std::string("SITE CHMOD ") + octal + " " + temp});
  return true;
}

bool FtpHost::WriteNew(const std::string& temp, const std::string& name,
                       const std::vector<std::string>& lines, ByteOrderMark mark, Access access) {
  std::string bytes;
  LayOutLines(lines, mark, [&](std::string_view piece) { bytes.append(piece); });
  return Create(temp, name, access, bytes);
}

bool FtpHost::WriteNewCopy(const std::string& temp, const std::string& name,
                           const std::filesystem::path& source, Access access) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf())) throw WriteFailure(Describe(name), "cannot read " + PathText(source));
  return Create(temp, name, access, bytes.str());
}

FileOutcome FtpHost::Link(const std::string&, const std::string&) {
  return FileOutcome::Failed("FTP makes no hard links");
}

FileOutcome FtpHost::Copy(const std::string& name, const std::string& copy) {
  try {
    const auto& entries = List();
    const auto found = entries.find(name);
    if (found == entries.end()) return FileOutcome::Failed("no such file");
    if (found->second.type != '-') return FileOutcome::Failed("FTP copies files only, not links or folders");
    std::string bytes;
    if (const auto why = Fetch(name, static_cast<std::size_t>(-1), bytes)) return FileOutcome::Failed(*why);
    return Create(copy, name, Access::AsReplaced, bytes) ? FileOutcome::Done()
                                                         : FileOutcome::Failed("its second name is taken");
  } catch (const Error& e) {
    return FileOutcome::Failed(e.what());
  }
}

FileOutcome FtpHost::Rename(const std::string& from, const std::string& to) {
  TouchLock();
  if (const auto why = Commands({"RNFR " + from, "RNTO " + to})) return FileOutcome::Failed(*why);
  return FileOutcome::Done();
}

void FtpHost::Remove(const std::string& name) { Commands({"DELE " + name}); }

}  // namespace marksend
