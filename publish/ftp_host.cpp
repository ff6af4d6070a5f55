#include "publish/ftp_host.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <istream>
#include <sstream>
#include <utility>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_failure.h"
#include "formats/text_file_writer.h"
#include "os/regular_file_reasons.h"
#include "os/sockets.h"
#include "publish/arrival.h"
#include "publish/temporary_names.h"
#include "publish/tls_session_reuse.h"

namespace marksend {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlCharsDeleter {
  void operator()(char* c) const { curl_free(c); }
};
using CommandList = std::unique_ptr<curl_slist, ListDeleter>;
using CurlChars = std::unique_ptr<char, CurlCharsDeleter>;

// What libcurl's own messages hold is the host's last answer or the
// library's reason; neither ever holds the password.
std::string Reason(CURLcode code, const char* buffer) {
  return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

// Whether a request failed for want of a connection (the host's refusals,
// and its answers out of step, are the others).
bool ForWantOfAConnection(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// The port an address for a new socket names: at the same place in an IPv4
// and an IPv6 address, after the family.
int PortOf(const curl_sockaddr& address) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(address.addr.sa_data);
  return bytes[0] << 8 | bytes[1];
}

// The host's answers on the control connection, counted as progress.
size_t CountAnswer(char*, size_t size, size_t count, void* answers) {
  ++*static_cast<std::uint64_t*>(answers);
  return size * count;
}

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

// path with each of its parts escaped for a URL, its slashes kept.
std::string Escaped(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const CurlChars escaped(curl_easy_escape(nullptr, part.c_str(), static_cast<int>(part.size())));
    if (escaped) out += escaped.get();
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

}  // namespace

struct FtpHost::Connection {
  std::unique_ptr<CURL, EasyDeleter> easy;
  // Holds the kept connection between requests.
  std::unique_ptr<CURLM, MultiDeleter> multi;
  const HostLogin* login = nullptr;
  std::string base;  // ftp://host:port, the folder's URL path after it
  std::string folderPath;
  char error[CURL_ERROR_SIZE] = {};
  std::uint64_t answers = 0;
  bool loggedIn = false;
  bool stalled = false;
  bool reconnected = false;            // the request had to make a new control connection
  std::optional<ConnectionLost> lost;  // once the connection is gone

  // What stays the same over every request: the login, its checks, the
  // limits. The password is copied into libcurl here, once.
  void SetUp() {
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CountAnswer);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answers);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const long limit = static_cast<long>(login->stallLimit.count());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limit);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limit);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Set apart from the URL, which messages may show.
    curl_easy_setopt(c, CURLOPT_USERNAME, login->user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, login->password.c_str());
    if (login->protocol == HostLogin::Protocol::Ftps) {
      // Explicit TLS before the login; the certificate and the host's name
      // are verified (libcurl's defaults, kept).
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      if (!login->caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, PathText(login->caFile).c_str());
      ResumeTlsSessionsByCopy(c);
    }
  }

  // A request on path (below the folder; empty: the folder itself) over the
  // kept connection, what earlier requests set put back as it was.
  CURL* Prepare(const std::string& path) {
    if (lost) throw *lost;
    CURL* c = easy.get();
    error[0] = '\0';
    const std::string url = base + folderPath + Escaped(path);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_FILETIME, 0L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    // What libcurl would print of a request without a body.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    return c;
  }

  // Opens a socket for libcurl, noting a new control connection (one to the
  // login's port; data connections go to others).
  static curl_socket_t OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    auto* connection = static_cast<Connection*>(self);
    if (PortOf(*address) == connection->login->port) connection->reconnected = connection->loggedIn;
    return socket(address->family, address->socktype, address->protocol);
  }

  // Closes a socket of libcurl's once the host has closed its side: closed
  // at once, an upload's data connection is reset by the host's own closing
  // TLS message, and under TLS 1.3 vsftpd may meet the reset before it has
  // read the upload's end, and fail the upload (426).
  static int CloseSocket(void* self, curl_socket_t socket) {
    CloseSocketAfterPeer(static_cast<SocketHandle>(socket),
                         static_cast<Connection*>(self)->login->stallLimit);
    return 0;
  }

  // Runs the prepared request. Not curl_easy_perform: libcurl 7.88 may
  // notice a passive data connection's connect only at its one-second wait,
  // a second lost on every file; here the wait is short, and a request over
  // which nothing has moved (no byte sent or received, no answer) for the
  // stall limit is given up, its connection with it. After the login, a
  // request that stalls, or that finds the kept connection gone and cannot
  // make a new one, loses the host: it and every later one throw
  // ConnectionLost. (One whose connection broke under it fails as the host's
  // refusals do; the next one tries a new connection.)
  CURLcode Perform() {
    CURL* c = easy.get();
    if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    stalled = false;
    reconnected = false;
    curl_off_t moved = -1;
    std::uint64_t answered = answers;
    Clock::time_point progress = Clock::now();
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
      curl_off_t up = 0;
      curl_off_t down = 0;
      curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
      curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
      if (up + down != moved || answers != answered) {
        moved = up + down;
        answered = answers;
        progress = Clock::now();
      } else if (Clock::now() - progress >= login->stallLimit) {
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      curl_multi_poll(multi.get(), nullptr, 0, 10, nullptr);
    }
    curl_multi_remove_handle(multi.get(), c);  // a request given up takes its connection with it
    if (result == CURLE_OPERATION_TIMEDOUT) stalled = true;
    if (loggedIn && (stalled || (reconnected && ForWantOfAConnection(result)))) {
      lost = stalled ? ConnectionLost::Stalled(login->Address(), login->stallLimit)
                     : ConnectionLost::Of(login->Address(), Reason(result, error));
      throw *lost;
    }
    return result;
  }

  // What the host answered to the last request when it failed.
  FileOutcome Outcome(CURLcode code) const {
    return code == CURLE_OK ? FileOutcome::Done() : FileOutcome::Failed(Reason(code, error));
  }
};

FtpHost::FtpHost(const HostLogin& login) : login_(login), connection_(std::make_unique<Connection>()) {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  connection_->easy.reset(started == CURLE_OK ? curl_easy_init() : nullptr);
  connection_->multi.reset(started == CURLE_OK ? curl_multi_init() : nullptr);
  if (!connection_->easy || !connection_->multi)
    throw HostUnavailable("The FTP client could not be started.", HostFault::Other);
  connection_->login = &login_;
  const std::string host = login_.host.find(':') != std::string::npos ? "[" + login_.host + "]" : login_.host;
  // libcurl's ftps:// is implicit TLS; explicit TLS is ftp:// with USE_SSL.
  connection_->base = "ftp://" + host + ":" + std::to_string(login_.port);
  connection_->folderPath = Escaped(login_.folder);
  connection_->SetUp();
  LogIn();
}

FtpHost::~FtpHost() { lock_.Release(); }

void FtpHost::LogIn() {
  CURL* c = connection_->Prepare({});
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  const CURLcode code = connection_->Perform();
  if (code == CURLE_OK) {
    connection_->loggedIn = true;
    return;
  }
  const std::string why = connection_->stalled ? "nothing came from it for " +
                                                     std::to_string(login_.stallLimit.count()) + " seconds"
                                               : Reason(code, connection_->error);
  const std::string where = login_.Address();
  switch (code) {
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      throw Error("The folder " + DescribePlace() + " is not there (" + why +
                  "). Make it on the host (or correct URL under [Publish]).");
    case CURLE_LOGIN_DENIED:
      throw HostUnavailable(
          "The web host " + where +
              " refused the login with the password; check User and Password under [Publish].",
          HostFault::LoginRefused);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      throw HostUnavailable("The web host " + where + " could not be verified (" + why +
                            "); nothing was sent. Its certificate must be signed by an authority this "
                            "machine trusts (or the one CA File under [Publish] names) and name the host "
                            "as URL writes it.");
    case CURLE_USE_SSL_FAILED:
      throw HostUnavailable("The web host " + where +
                            " offers no TLS (AUTH TLS); nothing was sent. Ask the host for FTPS or SFTP.");
    default:
      throw HostUnavailable("Cannot reach the web host " + where + ": " + why + ".");
  }
}

FileOutcome FtpHost::Commands(const std::vector<std::string>& commands) {
  listing_.reset();
  CommandList list;
  for (const auto& command : commands) {
    curl_slist* longer = curl_slist_append(list.get(), command.c_str());
    if (longer == nullptr) return FileOutcome::Failed("out of memory");
    static_cast<void>(list.release());
    list.reset(longer);
  }
  CURL* c = connection_->Prepare({});
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  // After the folder is entered, so that the names are the folder's.
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, list.get());
  return connection_->Outcome(connection_->Perform());
}

const std::map<std::string, FtpHost::Entry>& FtpHost::List() {
  if (listing_) return *listing_;
  std::string text;
  CURL* c = connection_->Prepare({});
  // "-a": the files whose names start with a dot, which the publish's are.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "LIST -a");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
  const FileOutcome listed = connection_->Outcome(connection_->Perform());
  if (!listed.done()) throw Error("Cannot list the folder " + DescribePlace() + ": " + listed.why());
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
    const size_t nameStart = line.find_first_not_of(' ', at);
    std::string name = line.substr(nameStart == std::string::npos ? line.size() : nameStart);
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

// A folder holding its holder's file, made under a name of its own and
// renamed into place: a rename replaces no folder that holds a file, nor a
// file, so it succeeds only where nothing is.
bool FtpHost::MakeLock(const std::string& name, const std::string& text) {
  const std::string temp = NewTemporaryName("lock");
  if (!Commands({"MKD " + temp}).done())
    throw Error(
        "Cannot make the lock " + Describe(name) +
        ": the host refused to make a folder there; no file was changed. Check that the login may write "
        "there.");
  const FileOutcome stored = Store(temp + "/" + HostLock::kHolderName, text);
  if (stored.done() && Commands({"RNFR " + temp, "RNTO " + name}).done()) return true;
  RemoveLock(temp);
  if (!stored.done())
    throw Error("Cannot make the lock " + Describe(name) + ": " + stored.why() + "; no file was changed.");
  if (Exists(name)) return false;
  throw Error("Cannot make the lock " + Describe(name) +
              ": the host refused to rename a folder into place; no file was changed.");
}

std::optional<HostLock::Host::Held> FtpHost::ReadLock(const std::string& name) {
  const auto& entries = List();
  const auto found = entries.find(name);
  if (found == entries.end()) return std::nullopt;
  // A lock folder holds its holder's file; another place's lock is a file.
  const char type = found->second.type;
  if (type != 'd' && type != '-') return Held{};
  const std::string holder = type == 'd' ? name + "/" + HostLock::kHolderName : name;
  const std::optional<FileStatus> status = Examine(holder);
  if (!status) return Held{};
  std::string text;
  if (!Fetch(holder, 1024, text).done()) text.clear();
  return Held{text, status->mtime};
}

void FtpHost::RewriteLock(const std::string& name, const std::string& text) {
  static_cast<void>(Store(name + "/" + HostLock::kHolderName, text));
}

void FtpHost::RemoveLock(const std::string& name) {
  if (connection_->lost) return;
  try {
    // A lock folder, or another place's lock file.
    if (!Commands({"DELE " + name + "/" + HostLock::kHolderName, "RMD " + name}).done()) Remove(name);
  } catch (const ConnectionLost&) {
  }
}

// Not an empty file: a TLS data connection that carries nothing is one some
// servers take for a broken one.
std::optional<std::int64_t> FtpHost::HostTime(const std::string& probe) {
  const bool stored = Store(probe, "now\n").done();
  const std::optional<FileStatus> now = stored ? Examine(probe) : std::nullopt;
  Remove(probe);  // also when the store was refused: it may have begun the file
  if (!now) return std::nullopt;
  return now->mtime;
}

std::vector<std::string> FtpHost::ListNames() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : List()) names.push_back(name);
  return names;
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

FileOutcome FtpHost::Fetch(const std::string& name, std::size_t limit, std::string& bytes) {
  bytes.clear();
  Limited into{&bytes, limit};
  CURL* c = connection_->Prepare(name);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendLimited);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &into);
  const CURLcode code = connection_->Perform();
  if (into.over) return FileOutcome::Failed(regular_file::TooLarge(limit));
  return connection_->Outcome(code);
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
  if (const FileOutcome fetched = Fetch(name, limit, text); !fetched.done())
    Refuse(Describe(name), purpose, fetched.why());
  return text;
}

FileOutcome FtpHost::Store(const std::string& name, const std::string& bytes) {
  listing_.reset();
  std::istringstream in(bytes);
  CURL* c = connection_->Prepare(name);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFrom);
  curl_easy_setopt(c, CURLOPT_READDATA, static_cast<std::istream*>(&in));
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  return connection_->Outcome(connection_->Perform());
}

int FtpHost::ModeFor(const std::string& name, Access access) {
  if (access == Access::OwnerOnly) return 0600;
  const auto& entries = List();
  const auto old = entries.find(name);
  if (old != entries.end() && old->second.type == 'd')
    throw WriteFailure(Describe(name), "a folder of that name is in the way");
  return old != entries.end() && old->second.type == '-' ? old->second.mode : 0644;
}

bool FtpHost::TakesBytes() {
  const std::string probe = NewTemporaryName("room");
  const bool stored = Store(probe, std::string(kRoomProbeBytes, '\0')).done();
  const std::optional<FileStatus> arrived = stored ? Examine(probe) : std::nullopt;
  Remove(probe);
  return arrived && arrived->size == kRoomProbeBytes;
}

bool FtpHost::Create(const std::string& temp, const std::string& name, Access access,
                     const std::string& bytes) {
  lock_.KeepFresh();
  const int mode = ModeFor(name, access);
  // FTP makes no file exclusively; the publisher's temporary names are its
  // own under the lock, so one already there is a leftover it is told of.
  if (Exists(temp)) return false;
  std::string failure;
  if (const FileOutcome stored = Store(temp, bytes); !stored.done()) {
    failure = WriteFailure(Describe(name), "writing it on the host failed: " + stored.why()).what();
  } else {
    try {
      const std::optional<FileStatus> arrived = Examine(temp);
      CheckArrived(Describe(name), bytes.size(),
                   arrived ? std::optional<std::uint64_t>(arrived->size) : std::nullopt);
    } catch (const HostFailure&) {
      throw;
    } catch (const Error& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) {
    // Before the partly written file goes: with it, a full disk is still full.
    const bool takesBytes = TakesBytes();
    Remove(temp);
    UploadFailed(Describe(name), failure, takesBytes);
  }
  // The server's umask decides a new file's mode; a server that takes no
  // SITE CHMOD keeps its own, which a web host sets readable by its server.
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
  static_cast<void>(Commands({std::string("SITE CHMOD ") + octal + " " + temp}));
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
    if (FileOutcome fetched = Fetch(name, static_cast<std::size_t>(-1), bytes); !fetched.done())
      return fetched;
    return Create(copy, name, Access::AsReplaced, bytes) ? FileOutcome::Done()
                                                         : FileOutcome::Failed("its second name is taken");
  } catch (const HostFailure&) {
    throw;
  } catch (const Error& e) {
    return FileOutcome::Failed(e.what());
  }
}

FileOutcome FtpHost::Rename(const std::string& from, const std::string& to) {
  lock_.KeepFresh();
  return Commands({"RNFR " + from, "RNTO " + to});
}

void FtpHost::Remove(const std::string& name) {
  if (connection_->lost) return;
  try {
    static_cast<void>(Commands({"DELE " + name}));
  } catch (const ConnectionLost&) {
  }
}

}  // namespace marksend
