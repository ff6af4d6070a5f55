# Shared by scripts/test and scripts/demo: installs what the project needs on
# Debian 12 (only what is missing) and builds with CMake.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages PKG...: installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config help2man qt6-base-dev libgl-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev libssl-dev libssh-dev
  unixodbc-dev unixodbc tdsodbc fonts-thai-tlwg)
SITE_PACKAGES=(php-cli php-xml)
TEST_PACKAGES=(lintian libgtest-dev libxml2-dev libxml2-utils postgresql odbc-postgresql xvfb chromium apache2 libapache2-mod-php curl openssl desktop-file-utils systemd clang-format-14 clang-tidy-14
  time)
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# The site's other servers, and the SSH and FTP servers of the upload's tests: the
# tests start their own on free loopback ports.
SERVER_PACKAGES=(nginx php-fpm redis-server php-redis openssh-server vsftpd)

# ensure_server_packages PKG...: ensure_packages without starting the services
# the packages bring (a stock nginx would not even install beside a running
# Apache: both want port 80). A policy-rc.d already there is left to decide.
ensure_server_packages() {
  local policy=/usr/sbin/policy-rc.d
  if [ -e "$policy" ]; then
    ensure_packages "$@"
    return
  fi
  as_root sh -c "printf '#!/bin/sh\\nexit 101\\n' > $policy && chmod 755 $policy"
  local status=0
  ensure_packages "$@" || status=$?
  as_root rm -f "$policy"
  return $status
}

# ProFTPD (with mod_tls) and Pure-FTPd for the upload's tests. Debian lets
# only one FTP server be installed (each conflicts with ftp-server, and
# vsftpd is one), so these two are unpacked from their packages into
# FTP_SERVERS_DIR instead, their libraries installed as usual. The tests
# start them from there and skip, saying so, where they are missing.
FTP_SERVERS_DIR=/var/cache/marksend/ftp-servers
FTP_SERVER_DEBS=(proftpd-core proftpd-mod-crypto pure-ftpd)
FTP_SERVER_LIBRARIES=(libacl1 libcap2 libcrypt1 libhiredis0.14 libidn2-0 libmemcached11 libmemcachedutil2
  libpcre2-8-0 libpcre2-posix3 libssl3 libsodium23 zlib1g)

# unpack_ftp_servers: the two servers above in FTP_SERVERS_DIR, once per
# version of their packages (a stamp names the versions unpacked).
unpack_ftp_servers() {
  ensure_packages "${FTP_SERVER_LIBRARIES[@]}"
  local versions
  versions=$(apt-cache policy "${FTP_SERVER_DEBS[@]}" | sed -n 's/^ *Candidate: //p' | tr '\n' ' ')
  if [ -f "$FTP_SERVERS_DIR/stamp" ] && [ "$(cat "$FTP_SERVERS_DIR/stamp")" = "$versions" ]; then
    return 0
  fi
  echo "Unpacking: ${FTP_SERVER_DEBS[*]}"
  local debs
  debs=$(mktemp -d)
  (cd "$debs" && as_root apt-get -o APT::Sandbox::User=root download -qq "${FTP_SERVER_DEBS[@]}")
  as_root rm -rf "$FTP_SERVERS_DIR"
  as_root mkdir -p "$FTP_SERVERS_DIR"
  local deb
  for deb in "$debs"/*.deb; do as_root dpkg-deb -x "$deb" "$FTP_SERVERS_DIR"; done
  echo "$versions" | as_root tee "$FTP_SERVERS_DIR/stamp" >/dev/null
  as_root rm -rf "$debs"
}

# build DIR [cmake options...]: configures and builds the whole tree into DIR.
build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# site_test_modules: the npm packages of the site's browser tests (no browser download).
site_test_modules() {
  if [ ! -d "$ROOT/tests/web/node_modules/playwright-core" ]; then
    npm ci --prefix "$ROOT/tests/web" --no-audit --no-fund --loglevel=error
  fi
}

# register_odbc_drivers: FreeTDS and psqlODBC register themselves only when
# debconf lets them; make sure both are in odbcinst.ini.
register_odbc_drivers() {
  odbcinst -q -d -n FreeTDS >/dev/null 2>&1 || as_root odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini
  if [ -f /usr/share/psqlodbc/odbcinst.ini.template ]; then
    odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1 ||
      as_root odbcinst -i -d -f /usr/share/psqlodbc/odbcinst.ini.template
  fi
}
