// marksend-ssh-probe HOST PORT [USER KEY-FILE FOLDER]: connects with libssh
// and prints the SHA-256 fingerprint of the host key the server offers, as
// ssh-keygen -l writes it. Given a login, it also logs in with the key
// (compression on), says whether the server's SFTP offers the posix-rename
// extension, and writes FOLDER/probe.tmp and renames it to FOLDER/probe (not
// there yet: libssh's own rename is the plain one, which OpenSSH refuses onto
// an existing name). The tests run its Windows build under Wine to show that
// the statically linked libssh works there. Exit 0 on success, 1 with
// libssh's message otherwise, 2 for wrong arguments.
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct SessionDeleter {
  void operator()(ssh_session session) const {
    ssh_disconnect(session);
    ssh_free(session);
  }
};
struct KeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
struct SftpDeleter {
  void operator()(sftp_session sftp) const { sftp_free(sftp); }
};
struct FileDeleter {
  void operator()(sftp_file file) const { sftp_close(file); }
};

int Fail(const std::string& what, ssh_session session) {
  std::cerr << what << ": " << ssh_get_error(session) << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::cerr << "usage: marksend-ssh-probe HOST PORT [USER KEY-FILE FOLDER]\n";
    return 2;
  }
  if (ssh_init() != SSH_OK) {
    std::cerr << "libssh could not start\n";
    return 1;
  }
  std::unique_ptr<ssh_session_struct, SessionDeleter> session(ssh_new());
  if (!session) return 1;
  const int port = std::atoi(argv[2]);
  const int no = 0;
  ssh_options_set(session.get(), SSH_OPTIONS_HOST, argv[1]);
  ssh_options_set(session.get(), SSH_OPTIONS_PORT, &port);
  ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session.get(), SSH_OPTIONS_COMPRESSION, "yes");
  if (argc == 6) ssh_options_set(session.get(), SSH_OPTIONS_USER, argv[3]);
  if (ssh_connect(session.get()) != SSH_OK) return Fail("connect", session.get());

  ssh_key rawKey = nullptr;
  if (ssh_get_server_publickey(session.get(), &rawKey) != SSH_OK) return Fail("host key", session.get());
  std::unique_ptr<ssh_key_struct, KeyDeleter> hostKey(rawKey);
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  if (ssh_get_publickey_hash(hostKey.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0)
    return Fail("host key hash", session.get());
  char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
  ssh_clean_pubkey_hash(&hash);
  if (!fingerprint) return Fail("host key fingerprint", session.get());
  std::cout << "host key " << fingerprint << "\n";
  ssh_string_free_char(fingerprint);
  if (argc == 3) return 0;

  ssh_key rawClientKey = nullptr;
  if (ssh_pki_import_privkey_file(argv[4], nullptr, nullptr, nullptr, &rawClientKey) != SSH_OK) {
    std::cerr << "cannot read the key " << argv[4] << "\n";
    return 1;
  }
  std::unique_ptr<ssh_key_struct, KeyDeleter> clientKey(rawClientKey);
  if (ssh_userauth_publickey(session.get(), nullptr, clientKey.get()) != SSH_AUTH_SUCCESS)
    return Fail("login", session.get());
  std::unique_ptr<sftp_session_struct, SftpDeleter> sftp(sftp_new(session.get()));
  if (!sftp || sftp_init(sftp.get()) != SSH_OK) return Fail("sftp", session.get());

  std::cout << "posix-rename@openssh.com: "
            << (sftp_extension_supported(sftp.get(), "posix-rename@openssh.com", "1") ? "offered"
                                                                                      : "not offered")
            << "\n";
  const std::string folder = argv[5], staged = folder + "/probe.tmp", target = folder + "/probe";
  const std::string content = "written by the probe\n";
  {
    std::unique_ptr<sftp_file_struct, FileDeleter> file(
        sftp_open(sftp.get(), staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!file) return Fail("open " + staged, session.get());
    if (sftp_write(file.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      return Fail("write " + staged, session.get());
  }
  if (sftp_rename(sftp.get(), staged.c_str(), target.c_str()) != SSH_OK)
    return Fail("rename to " + target, session.get());
  std::cout << "renamed to " << target << "\n";
  return 0;
}
