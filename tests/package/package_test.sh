#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it with dpkg -x and
# runs the programs from there: the package must carry the programs and their
# files and declare the libraries they link.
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

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/marksend usr/bin/marksend-export usr/bin/marksend-sample \
  usr/share/applications/marksend.desktop usr/share/icons/hicolor/scalable/apps/marksend.svg \
  usr/share/icons/hicolor/48x48/apps/marksend.png \
  usr/lib/systemd/system/marksend-export.service usr/lib/systemd/system/marksend-export.timer; do
  grep -q " \./$f\$" <<<"$contents" || fail "package lacks $f"
done

dpkg -x "$deb" "$work/root"
bin=$work/root/usr/bin
"$bin/marksend-export" --help | grep -q -- "--out" || fail "marksend-export --help"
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
