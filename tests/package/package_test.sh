#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with Debian's own
# checker (no error, no warning), unpacks it with dpkg -x and runs the
# programs from there: the package must carry the programs and their files
# and declare the libraries they link.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/marksend_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsqlite3-0 libodbc2 libqt6widgets6 qt6-qpa-plugins libstdc++6 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q tdsodbc <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks the SQL Server driver"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/marksend usr/bin/marksend-export usr/bin/marksend-sample \
  usr/share/applications/marksend.desktop usr/share/icons/hicolor/scalable/apps/marksend.svg \
  usr/share/icons/hicolor/48x48/apps/marksend.png \
  usr/lib/systemd/system/marksend-export.service usr/lib/systemd/system/marksend-export.timer \
  usr/share/doc/marksend/copyright usr/share/doc/marksend/changelog.gz usr/share/doc/marksend/Config.ini.example \
  usr/share/man/man1/marksend.1.gz usr/share/man/man1/marksend-export.1.gz usr/share/man/man1/marksend-sample.1.gz; do
  grep -q " \./$f\$" <<<"$contents" || fail "package lacks $f"
done

dpkg -x "$deb" "$work/root"
bin=$work/root/usr/bin
"$bin/marksend-export" --help | grep -q -- "--out" || fail "marksend-export --help"
# Each manual page is made from the program's own --help (roff writes - as \-).
page() { zcat "$work/root/usr/share/man/man1/$1.1.gz" | sed 's/\\-/-/g'; }
for p in marksend marksend-export marksend-sample; do
  page "$p" | grep -q -- "^\.TH ${p^^} \"1\"" || fail "$p.1 is not the manual page of $p"
  for option in --version --help; do
    page "$p" | grep -q -- "$option" || fail "the manual page of $p lacks $option"
  done
done
page marksend-export | grep -q -- "--check-url" || fail "the manual page of marksend-export lacks --check-url"
# The nightly pair as systemd reads it, run from the unpacked programs.
mkdir "$work/units"
sed "s|/usr/bin/|$bin/|; s|^WorkingDirectory=.*|WorkingDirectory=$work|" \
  "$work/root/usr/lib/systemd/system/marksend-export.service" >"$work/units/marksend-export.service"
cp "$work/root/usr/lib/systemd/system/marksend-export.timer" "$work/units/"
systemd-analyze verify --man=no "$work/units/marksend-export.timer" "$work/units/marksend-export.service" ||
  fail "systemd units do not verify"
desktop-file-validate "$work/root/usr/share/applications/marksend.desktop" || fail "desktop entry does not validate"

# A school exported by the unpacked programs.
mkdir "$work/school" "$work/school/site"
cd "$work/school"
"$bin/marksend-sample" --out school.db --students 12 --year 2566 >/dev/null
printf '[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n' >Config.ini
"$bin/marksend-export" --out site --year 2566 >"$work/export.log" 2>&1 || { cat "$work/export.log"; fail "export"; }
grep -q "students: 12," "$work/export.log" || fail "export counted: $(cat "$work/export.log")"
for f in subjectxml.xml tev10xml.xml input.php gradeviewer.php; do
  [ -s "site/$f" ] || fail "export wrote no $f"
done
echo "package test passed: $(basename "$deb")"
