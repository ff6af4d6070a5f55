# The release a school installs, made at the end of the Windows stage into
# build-windows/release/: the Windows zip, the MSI (wixl from msitools) and the
# Debian package, each named with the one version of CMakeLists.txt's
# project(), and SHA256SUMS beside them. Each is checked as a school would use
# it: the zip unpacked into a Thai folder and run, the MSI installed, upgraded
# and removed with Wine's msiexec, the .deb's version read back. Needs
# lib/common.sh and lib/windows.sh (and the stage's Wine prefix).

RELEASE_DIR="$WINDOWS_DIR/release"

# The version every program prints with --version: CMakeLists.txt's project().
release_version() {
  local version
  version=$(sed -n 's/^project(Marksend VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$ROOT/CMakeLists.txt")
  [ -n "$version" ] || { echo "no version in the project() line of $ROOT/CMakeLists.txt" >&2; return 1; }
  echo "$version"
}

# release_stage: build-windows/package/marksend, the folder both Windows
# packages are made of: the stripped programs (with no DLL Windows lacks),
# README.txt and the examples.
release_stage() {
  local stage="$WINDOWS_DIR/package/marksend"
  rm -rf "$WINDOWS_DIR/package"
  mkdir -p "$stage"
  for exe in marksend marksend-export marksend-sample; do
    x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$WINDOWS_DIR/build/bin/$exe.exe"
    local foreign
    foreign=$(x86_64-w64-mingw32-objdump -p "$stage/$exe.exe" | sed -n 's/^\s*DLL Name: //p' |
      grep -viE "$WINDOWS_SYSTEM_DLLS" || true)
    if [ -n "$foreign" ]; then
      echo "$exe.exe needs DLLs that Windows does not have: $foreign" >&2
      return 1
    fi
  done
  cp "$ROOT/packaging/windows/README.txt" "$stage/"
  cp -r "$ROOT/packaging/windows/examples" "$stage/"
}

# release_zip VERSION: marksend-VERSION-windows-x64.zip, checked by running
# the unzipped programs from a Thai folder.
release_zip() {
  local zip="$RELEASE_DIR/marksend-$1-windows-x64.zip"
  (cd "$WINDOWS_DIR/package" && zip -q -X -r "$zip" marksend)
  local trial="$WINDOWS_DIR/package/ทดลอง"
  mkdir -p "$trial"
  (cd "$trial" && unzip -q "$zip" && cd marksend && mkdir site &&
    wine marksend-sample.exe --out school.db --students 20 --year 2566 &&
    printf '[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n' >Config.ini &&
    wine marksend-export.exe --out site --year 2566 >export.out &&
    grep -q 'students: 20,' export.out && [ -s site/tev10xml.xml ]) || {
    echo "the programs of $zip did not export the sample school" >&2
    return 1
  }
}

# release_msi VERSION MSI: the MSI of the staged folder as VERSION. What
# wixl 0.101 cannot express is then set in its tables: the components of
# Config.ini (permanent 16 + never overwritten 128 + 64-bit 256) and of the
# site's folder (16 + 256), and the upgrade of every older version including
# this one (both ends inclusive, 256 + 512), so that a rebuilt MSI replaces
# the one installed too.
release_msi() {
  local version=$1 msi=$2 code query
  rm -f "$msi"
  # wixl takes the files' paths relative to the folder it runs in.
  (cd "$WINDOWS_DIR/package" && wixl -a x64 -D Version="$version" -D Package=marksend -o "$msi" \
    "$ROOT/packaging/windows/marksend.wxs") || { echo "wixl could not make $msi" >&2; return 1; }
  code=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^UpgradeCode\t//p')
  for query in "UPDATE Component SET Attributes = 400 WHERE Component = 'SchoolConfig'" \
    "UPDATE Component SET Attributes = 272 WHERE Component = 'SiteFolder'" \
    "DELETE FROM Upgrade WHERE ActionProperty = 'OLDERFOUND'" \
    "INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, ActionProperty) VALUES ('$code', '0.0.0', '$version', 768, 'OLDERFOUND')"; do
    msibuild "$msi" -q "$query" >/dev/null || { echo "msibuild $msi: $query failed" >&2; return 1; }
  done
  local tables
  tables=$({ msiinfo export "$msi" Component; msiinfo export "$msi" Upgrade; } | tr -d '\r')
  grep -qP '^SchoolConfig\t.*\t400\t' <<<"$tables" && grep -qP '^SiteFolder\t.*\t272\t' <<<"$tables" &&
    grep -qxP "\Q$code\E\t0\.0\.0\t\Q$version\E\t\t768\t\tOLDERFOUND" <<<"$tables" || {
    echo "the tables of $msi did not take the attributes wixl cannot set:" >&2
    echo "$tables" >&2
    return 1
  }
}

# The products of Wine's registry: one "CODE NAME VERSION" a line.
release_products() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { n = split($0, key, "\\"); code = key[n]; name = ""; version = "" }
         $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
         name != "" && version != "" { print code, name, version; name = "" }'
}

# What is installed of Marksend: "Marksend VERSION" a line.
release_installed() {
  release_products | awk '$2 == "Marksend" { print $2, $3 }'
}

release_installed_codes() {
  release_products | awk '$2 == "Marksend" { print $1 }'
}

release_fail() {
  echo "MSI under Wine: $*" >&2
  return 1
}

# release_msi_check VERSION MSI: the MSI as a school's PC meets it, under
# Wine's msiexec: a first install writes Config.ini into the school's folder
# and a shortcut that starts the window there; the installed programs export
# from that folder as the nightly task runs them; a newer MSI replaces the
# programs and keeps the edited Config.ini, an older one is refused, and
# removing Marksend keeps Config.ini and the site's folder.
release_msi_check() {
  local version=$1 msi=$2
  local drive="$WINEPREFIX/drive_c" programs='C:\Program Files\Marksend'
  local folder="$drive/users/Public/Documents/Marksend" installed="$drive/Program Files/Marksend"
  # A fresh PC: a Marksend an earlier run left is removed first.
  local product
  for product in $(release_installed_codes); do
    wine msiexec /x "$product" /qn >/dev/null 2>&1 || true
  done
  rm -rf "$folder"

  wine msiexec /i "$(winepath -w "$msi")" /qn || release_fail "msiexec /i $msi failed" || return 1
  [ "$(release_installed)" = "Marksend $version" ] || release_fail "installed: $(release_installed)" || return 1
  for f in marksend.exe marksend-export.exe marksend-sample.exe README.txt examples/access/Config.ini \
    examples/sqlserver/Config.ini examples/publish/Config.ini; do
    [ -f "$installed/$f" ] || release_fail "no $f in Program Files\\Marksend" || return 1
  done
  cmp -s "$folder/Config.ini" "$ROOT/packaging/windows/examples/access/Config.ini" ||
    release_fail "the first install wrote no Config.ini from the examples into $folder" || return 1
  [ -d "$folder/site" ] || release_fail "no site folder in $folder" || return 1
  local shown
  shown=$(wine "$programs\\marksend-export.exe" --version | tr -d '\r')
  [ "$shown" = "marksend-export $version" ] ||
    release_fail "the installed marksend-export.exe --version says '$shown', the packages $version" || return 1
  # The Start menu's shortcut: the window, started in the school's folder
  # (Wine keeps a per-machine shortcut in the user's own menu).
  local link
  link=$(find "$drive" -path '*Start Menu/Programs/Marksend.lnk' | head -n 1)
  [ -n "$link" ] || release_fail "no Marksend shortcut in the Start menu" || return 1
  strings -a "$link" | grep -qiF "$programs\\marksend.exe" &&
    strings -a -el "$link" | grep -qiF 'C:\users\Public\Documents\Marksend' ||
    release_fail "the shortcut does not start $programs\\marksend.exe in the school's folder" || return 1

  # The school points Config.ini at its database and exports from that
  # folder with the installed program, as the nightly task does.
  (cd "$folder" && wine "$programs\\marksend-sample.exe" --out school.db --students 12 --year 2566 >/dev/null &&
    printf '[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n' >Config.ini &&
    wine "$programs\\marksend-export.exe" --out site --year 2566 >"$WINDOWS_DIR/msi-export.out" 2>&1 &&
    grep -q 'students: 12,' "$WINDOWS_DIR/msi-export.out" && [ -s site/tev10xml.xml ]) ||
    release_fail "the installed programs did not export from $folder: $(cat "$WINDOWS_DIR/msi-export.out")" ||
    return 1
  local edited
  edited=$(cat "$folder/Config.ini")

  # A newer version: the same folder packed as the next patch version.
  local newer="${version%.*}.$((${version##*.} + 1))" upgrade="$WINDOWS_DIR/msi-upgrade"
  mkdir -p "$upgrade"
  release_msi "$newer" "$upgrade/marksend-$newer-x64.msi" || return 1
  wine msiexec /i "$(winepath -w "$upgrade/marksend-$newer-x64.msi")" /qn ||
    release_fail "the upgrade to $newer failed" || return 1
  [ "$(release_installed)" = "Marksend $newer" ] || release_fail "after the upgrade: $(release_installed)" || return 1
  [ -f "$installed/marksend.exe" ] && [ "$(cat "$folder/Config.ini")" = "$edited" ] ||
    release_fail "the upgrade did not keep the programs and the edited Config.ini" || return 1
  if wine msiexec /i "$(winepath -w "$msi")" /qn >/dev/null 2>&1; then
    release_fail "$version was installed over $newer"
    return 1
  fi
  [ "$(release_installed)" = "Marksend $newer" ] || release_fail "after the downgrade: $(release_installed)" || return 1

  wine msiexec /x "$(winepath -w "$upgrade/marksend-$newer-x64.msi")" /qn || release_fail "msiexec /x failed" || return 1
  [ -z "$(release_installed)" ] && [ ! -e "$installed" ] && [ -z "$(find "$drive" -name Marksend.lnk)" ] ||
    release_fail "msiexec /x left the programs or the shortcut" || return 1
  [ "$(cat "$folder/Config.ini")" = "$edited" ] && [ -s "$folder/site/tev10xml.xml" ] ||
    release_fail "msiexec /x removed the school's Config.ini or site" || return 1
}

# release_deb VERSION: the Debian package of the Linux build, as the package
# test makes it; its version must be VERSION.
release_deb() {
  local version=$1 out="$WINDOWS_DIR/deb"
  rm -rf "$out"
  cmake --build "$ROOT/build" -j "$JOBS" >/dev/null
  (cd "$ROOT/build" && cpack -G DEB -B "$out" >"$WINDOWS_DIR/logs/cpack.log" 2>&1) || {
    tail -n 30 "$WINDOWS_DIR/logs/cpack.log" >&2
    return 1
  }
  local deb="$out/marksend_${version}_amd64.deb"
  [ -f "$deb" ] || { echo "cpack made no $(basename "$deb"): $(ls "$out")" >&2; return 1; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || {
    echo "$deb says version $(dpkg-deb -f "$deb" Version)" >&2
    return 1
  }
  cp "$deb" "$RELEASE_DIR/"
}

# release_packages: the whole release, each package checked, SHA256SUMS
# written and checked.
release_packages() {
  local version
  version=$(release_version)
  rm -rf "$RELEASE_DIR"
  mkdir -p "$RELEASE_DIR" "$WINDOWS_DIR/logs"
  release_stage
  release_zip "$version"
  release_msi "$version" "$RELEASE_DIR/marksend-$version-x64.msi"
  local product
  product=$(msiinfo export "$RELEASE_DIR/marksend-$version-x64.msi" Property | tr -d '\r' |
    sed -n 's/^ProductVersion\t//p')
  [ "$product" = "$version" ] || { echo "the MSI's ProductVersion is $product, not $version" >&2; return 1; }
  release_msi_check "$version" "$RELEASE_DIR/marksend-$version-x64.msi"
  release_deb "$version"
  (cd "$RELEASE_DIR" && sha256sum "marksend-$version-windows-x64.zip" "marksend-$version-x64.msi" \
    "marksend_${version}_amd64.deb" >SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
  echo "Release $version: $RELEASE_DIR"
  ls -l "$RELEASE_DIR"
}
