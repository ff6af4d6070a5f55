# The Windows stage of scripts/test: a mingw-w64 cross build of the core, the
# headless tools and the core tests, linked statically, the tests run under
# Wine through CTest, an export over Wine's ODBC compared with the Linux one,
# and the release a school installs from (lib/release.sh: the zip, the MSI,
# the .deb and their checksums). Everything it builds stays in
# build-windows/, each dependency built once. Needs lib/common.sh,
# lib/checks.sh and lib/release.sh.

WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 zip unzip tcl dpkg-dev python3 xvfb fonts-thai-tlwg msitools wixl)
WINDOWS_DIR="$ROOT/build-windows"
WINDOWS_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"

# Debian's source packages need a deb-src entry; add one beside each deb
# entry of the machine's own sources when there is none.
windows_source_entries() {
  if grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  local added=
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/marksend-deb-src.sources >/dev/null
    added=1
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/marksend-deb-src.list >/dev/null
    added=1
  fi
  if [ -n "$added" ]; then as_root apt-get update -qq; fi
}

# windows_source PACKAGE: Debian's source of PACKAGE unpacked under
# build-windows/src; prints its folder.
windows_source() {
  local src="$WINDOWS_DIR/src"
  mkdir -p "$src"
  local dir
  dir=$(find "$src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1)
  if [ -z "$dir" ]; then
    windows_source_entries
    # A mirror may lack the newest upload of a source (a security update
    # whose binaries it has): the other versions apt knows are tried in turn.
    local wanted fetched=
    for wanted in "$1" $(apt-cache showsrc "$1" | sed -n 's/^Version: /'"$1"'=/p' | sort -Vru); do
      if (cd "$src" && windows_logged "$WINDOWS_DIR/logs/source-$1.log" apt-get source -qq "$wanted") 2>/dev/null; then
        fetched=1
        break
      fi
    done
    [ -n "$fetched" ] || { echo "no source of $1 could be fetched (see $WINDOWS_DIR/logs/source-$1.log)" >&2; return 1; }
    dir=$(find "$src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1)
  fi
  echo "$dir"
}

# windows_logged LOG COMMAND...: COMMAND with its output appended to LOG; on
# failure the end of LOG goes to stderr, since a quiet build hides the reason.
windows_logged() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if "$@" >>"$log" 2>&1; then return 0; fi
  echo "failed: $* (the end of $log follows)" >&2
  tail -n 60 "$log" >&2
  return 1
}

# Cross configure + build + install of a CMake project into the deps prefix.
# A failed attempt is tried once more from an empty build folder: a build
# interrupted or starved by a busy machine should not fail the stage.
windows_cmake_dep() {
  local name=$1 source=$2
  shift 2
  [ -d "$source" ] || { echo "no source folder for the Windows dependency $name: '$source'" >&2; return 1; }
  local build="$WINDOWS_DIR/deps-build/$name" log="$WINDOWS_DIR/logs/$name.log" attempt
  rm -f "$log"
  for attempt in 1 2; do
    if windows_logged "$log" cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$WINDOWS_DIR/deps" \
      -DMARKSEND_WINDOWS_DEPS="$WINDOWS_DIR/deps" -DBUILD_SHARED_LIBS=OFF "$@" &&
      windows_logged "$log" cmake --build "$build" -j "$JOBS" &&
      windows_logged "$log" cmake --install "$build"; then
      return 0
    fi
    [ "$attempt" = 2 ] || echo "Windows dependency $name: trying once more from a clean build folder" >&2
    rm -rf "$build"
  done
  return 1
}

# The Windows dependencies once built are kept outside the clone, under a key
# made of all that decides them: the Debian source versions apt offers, the
# cross compiler, the toolchain file and the recipes below. A fresh clone on
# the same machine copies them from there; a missing or different key builds
# them again (and a build-windows/deps of another key is built afresh).
WINDOWS_DEPS_CACHE=${MARKSEND_WINDOWS_DEPS_CACHE:-/var/cache/marksend/windows-deps}

windows_deps_key() {
  {
    local p
    for p in sqlite3 libxml2 zlib mbedtls libssh curl; do
      echo "$p $(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -Vu | tr '\n' ' ')"
    done
    dpkg-query -W -f='${Package} ${Version}\n' googletest mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix
    cat "$WINDOWS_TOOLCHAIN"
    declare -f windows_source windows_cmake_dep windows_deps_build windows_upload_deps
  } | sha256sum | cut -c1-24
}

windows_deps() {
  local deps="$WINDOWS_DIR/deps" key
  windows_source_entries
  key=$(windows_deps_key)
  local cached="$WINDOWS_DEPS_CACHE/$key"
  if [ "$(cat "$deps/key" 2>/dev/null)" != "$key" ]; then
    rm -rf "$deps" "$WINDOWS_DIR/deps-build" "$WINDOWS_DIR/src"
    mkdir -p "$WINDOWS_DIR"
    if [ -f "$cached/key" ]; then
      if cp -a "$cached" "$deps"; then
        echo "Windows dependencies: from $cached"
        return
      fi
      rm -rf "$deps"
    fi
  fi
  windows_deps_build
  echo "$key" >"$deps/key"
  # Stored under a temporary name and renamed: a stage running beside this
  # one sees the whole folder or none.
  if [ ! -f "$cached/key" ] && { mkdir -p "$WINDOWS_DEPS_CACHE" 2>/dev/null ||
    as_root install -d -m 1777 "$WINDOWS_DEPS_CACHE"; }; then
    local staged
    staged=$(mktemp -d "$WINDOWS_DEPS_CACHE/.new-XXXXXX") &&
      cp -a "$deps/." "$staged/" && chmod 755 "$staged" &&
      { mv -T "$staged" "$cached" 2>/dev/null || rm -rf "$staged"; } ||
      echo "the Windows dependencies could not be kept in $WINDOWS_DEPS_CACHE (they are built again next time)" >&2
  fi
}

# SQLite, GoogleTest and libxml2 for Windows, from Debian's sources, each
# built once (a stamp file marks it done), then the upload's libraries.
windows_deps_build() {
  local deps="$WINDOWS_DIR/deps" stamps="$WINDOWS_DIR/deps/stamps"
  mkdir -p "$deps/include" "$deps/lib" "$stamps"

  if [ ! -f "$stamps/sqlite3" ]; then
    echo "Windows dependency: SQLite"
    local src amalgamation="$WINDOWS_DIR/deps-build/sqlite3"
    src=$(windows_source sqlite3)
    mkdir -p "$amalgamation"
    # The amalgamation is generated by the source tree's own (native) tools.
    (cd "$amalgamation" && windows_logged "$WINDOWS_DIR/logs/sqlite3.log" "$src/configure" --disable-tcl &&
      windows_logged "$WINDOWS_DIR/logs/sqlite3.log" make -s sqlite3.c)
    x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
      -c "$amalgamation/sqlite3.c" -o "$amalgamation/sqlite3.o"
    rm -f "$deps/lib/libsqlite3.a"
    x86_64-w64-mingw32-ar rcs "$deps/lib/libsqlite3.a" "$amalgamation/sqlite3.o"
    cp "$amalgamation/sqlite3.h" "$amalgamation/sqlite3ext.h" "$deps/include/"
    touch "$stamps/sqlite3"
  fi

  if [ ! -f "$stamps/googletest" ]; then
    echo "Windows dependency: GoogleTest"
    windows_cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    touch "$stamps/googletest"
  fi

  if [ ! -f "$stamps/libxml2" ]; then
    echo "Windows dependency: libxml2"
    local libxml2
    libxml2=$(windows_source libxml2)
    windows_cmake_dep libxml2 "$libxml2" -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
      -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
      -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
    touch "$stamps/libxml2"
  fi

  windows_upload_deps
}

# The upload's libraries: libssh (SFTP, over mbed TLS and zlib) and libcurl
# (FTP, FTPS and HTTPS over Windows' own Schannel), all static, so the
# programs still need no DLL beside them.
windows_upload_deps() {
  local deps="$WINDOWS_DIR/deps" stamps="$WINDOWS_DIR/deps/stamps"

  if [ ! -f "$stamps/zlib" ]; then
    echo "Windows dependency: zlib"
    # zlib's own CMake build makes a DLL beside the static library, which
    # the other libraries could pick up; the static one alone is built here.
    local zlib objects="$WINDOWS_DIR/deps-build/zlib" c
    zlib=$(windows_source zlib)
    rm -rf "$objects"
    mkdir -p "$objects"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
      trees uncompr zutil; do
      windows_logged "$WINDOWS_DIR/logs/zlib.log" x86_64-w64-mingw32-gcc-posix -O2 -I"$zlib" \
        -c "$zlib/$c.c" -o "$objects/$c.o"
    done
    rm -f "$deps/lib/libz.a"
    x86_64-w64-mingw32-ar rcs "$deps/lib/libz.a" "$objects"/*.o
    cp "$zlib/zlib.h" "$zlib/zconf.h" "$deps/include/"
    touch "$stamps/zlib"
  fi

  if [ ! -f "$stamps/mbedtls" ]; then
    echo "Windows dependency: mbed TLS"
    local mbedtls
    mbedtls=$(windows_source mbedtls)
    # libssh takes locks around the crypto library; the same threading
    # options as Debian's own build (its installed config.h carries them).
    (cd "$mbedtls" && python3 scripts/config.py set MBEDTLS_THREADING_C &&
      python3 scripts/config.py set MBEDTLS_THREADING_PTHREAD)
    windows_cmake_dep mbedtls "$mbedtls" -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF \
      -DMBEDTLS_FATAL_WARNINGS=OFF -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DUSE_STATIC_MBEDTLS_LIBRARY=ON
    touch "$stamps/mbedtls"
  fi

  if [ ! -f "$stamps/libssh" ]; then
    echo "Windows dependency: libssh"
    local libssh
    libssh=$(windows_source libssh)
    windows_cmake_dep libssh "$libssh" -DWITH_MBEDTLS=ON -DMBEDTLS_ROOT_DIR="$deps" -DWITH_ZLIB=ON \
      -DZLIB_LIBRARY="$deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$deps/include" -DWITH_GSSAPI=OFF \
      -DWITH_SERVER=OFF -DWITH_EXAMPLES=OFF -DWITH_NACL=OFF -DWITH_PCAP=OFF -DWITH_SYMBOL_VERSIONING=OFF \
      -DUNIT_TESTING=OFF -DCLIENT_TESTING=OFF -DSERVER_TESTING=OFF
    touch "$stamps/libssh"
  fi

  if [ ! -f "$stamps/curl" ]; then
    echo "Windows dependency: libcurl"
    local curl
    curl=$(windows_source curl)
    # No CA bundle of this machine is compiled in: Schannel asks Windows'
    # certificate store (or the file a setting names).
    windows_cmake_dep curl "$curl" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
      -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
      -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
      -DCURL_ZLIB=ON -DZLIB_LIBRARY="$deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$deps/include" \
      -DENABLE_UNICODE=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_LDAP=ON \
      -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_GOPHER=ON \
      -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_RTSP=ON \
      -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON
    touch "$stamps/curl"
  fi
}

# The window's tests draw real windows: an X server of their own for Wine,
# on the first free display, stopped with the stage.
windows_display() {
  local fd_file="$WINDOWS_DIR/xvfb.display"
  rm -f "$fd_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
  WINDOWS_XVFB_PID=$!
  local tries=0
  while [ ! -s "$fd_file" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  [ -s "$fd_file" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$fd_file")"
}

windows_display_stop() {
  [ -n "${WINDOWS_XVFB_PID:-}" ] && kill "$WINDOWS_XVFB_PID" 2>/dev/null || true
  WINDOWS_XVFB_PID=
}

# Starts Wine's prefix inside build-windows and waits until its first-start
# work is over, so no test meets it; the server then stays up for the tests.
# The first program after a server starts brings up Wine's services; two
# programs starting together at that moment can hang at their exit, so one
# program runs alone first.
windows_wine_prefix() {
  export WINEPREFIX="$WINDOWS_DIR/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true  # a server of this prefix left from an earlier run
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # No window manager runs on the test display: Wine frames its windows
  # itself instead of waiting on one for each window it shows or hides.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # Windows links its message font, Tahoma, to its Thai faces; Wine's Tahoma
  # has no Thai letters, so the message boxes would show Thai as boxes.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'Garuda.ttf,Garuda' /f >/dev/null 2>&1
  wineserver -w
  wineserver -p
  timeout 120 wine cmd /c exit >/dev/null 2>&1
}

windows_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  windows_display_stop
}

# windows_build [CMAKE-OPTIONS...]: the cross build of everything but the Qt window.
windows_build() {
  cmake -S "$ROOT" -B "$WINDOWS_DIR/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DMARKSEND_WINDOWS_DEPS="$WINDOWS_DIR/deps" \
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DMARKSEND_BUILD_WINDOW=OFF "$@" >/dev/null
  cmake --build "$WINDOWS_DIR/build" -j "$JOBS"
}

# The tests of the Linux tree that start the Windows build under Wine: the
# export of the sample school from a throwaway PostgreSQL cluster (through
# Wine's odbc32 into unixODBC) compared byte for byte with the Linux build's,
# Thai messages on a console, the upload's libraries against a php -S and
# an sshd of the test's own, and the Win32 window's upload to that sshd.
windows_from_linux() {
  local werror=$1
  register_odbc_drivers
  build_targets "$ROOT/build" cli_tests app_tests marksend-export marksend-sample -- \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
  (cd "$ROOT/build" && MARKSEND_WINDOWS_EXPORT="$WINDOWS_DIR/build/bin/marksend-export.exe" \
    ctest --output-on-failure --timeout 600 -R '^Windows(OdbcExport|Console|UploadLibraries|WindowUpload)\.')
}

# The DLLs a Windows program loads that are not part of Windows.
WINDOWS_SYSTEM_DLLS='^(KERNEL32|USER32|ADVAPI32|SHELL32|WS2_32|ODBC32|msvcrt|ole32|OLEAUT32|GDI32|COMCTL32|comdlg32|CRYPT32|bcrypt|Secur32|IPHLPAPI)\.dll$'

# windows_tests [CMAKE-OPTIONS...]: the whole stage.
windows_tests() {
  ensure_packages "${WINDOWS_PACKAGES[@]}"
  windows_deps
  windows_display
  windows_wine_prefix
  trap windows_wine_stop EXIT
  windows_build "$@"
  # A test whose Wine process ends at once with no output at all (seen once
  # on a loaded machine) runs once more; a real failure fails both times.
  (cd "$WINDOWS_DIR/build" && ctest --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2)
  windows_from_linux "$1"
  release_packages
  windows_wine_stop
  trap - EXIT
}
