#!/usr/bin/env bash
# The package in $1 holds the installation and nothing else, depends on what its
# programs load, carries its maintainer scripts, and lintian finds no error in it.
set -euo pipefail
deb=$(echo "$1"/kelmarvoxen_*.deb)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

listing=$(dpkg-deb -c "$deb")
# Path, or "path -> target" for a link.
paths=$(awk '{ p = $6; for (i = 7; i <= NF; i++) p = p " " $i; sub(/^\.\//, "/", p); print p }' <<<"$listing")
expected=(
  /usr/lib/kelmarvoxen/kelmarvoxen /usr/lib/kelmarvoxen/kelmarvoxen-setup
  /usr/lib/kelmarvoxen/ombrelle /usr/lib/kelmarvoxen/feradyne
  /usr/lib/kelmarvoxen/libkvcore.so /usr/lib/kelmarvoxen/libkvwidgets.so
  /usr/lib/kelmarvoxen/libkvstore.so /usr/lib/kelmarvoxen/libBrenmark.so
  /usr/lib/kelmarvoxen/libQuillon.so /usr/lib/kelmarvoxen/libKavesh.so
  /usr/lib/kelmarvoxen/libLunnetix.so /usr/lib/kelmarvoxen/Feradyne/libKvBackup.so
  /usr/lib/kelmarvoxen/Skins/default.skn /usr/lib/kelmarvoxen/Kelmarvoxen.htm
  "/usr/bin/kelmarvoxen -> ../lib/kelmarvoxen/kelmarvoxen"
  "/usr/bin/kelmarvoxen-setup -> ../lib/kelmarvoxen/kelmarvoxen-setup"
  /usr/share/applications/kelmarvoxen.desktop
  /usr/share/icons/hicolor/scalable/apps/kelmarvoxen.svg
  /usr/share/icons/hicolor/16x16/apps/kelmarvoxen.png
  /usr/share/icons/hicolor/48x48/apps/kelmarvoxen.png
  /usr/share/icons/hicolor/256x256/apps/kelmarvoxen.png
  /usr/share/man/man1/kelmarvoxen.1.gz /usr/share/man/man1/kelmarvoxen-setup.1.gz
  /usr/share/doc/kelmarvoxen/copyright /usr/share/doc/kelmarvoxen/changelog.gz
)
for path in "${expected[@]}"; do
  grep -qxF -- "$path" <<<"$paths" || fail "missing: $path"
done
# Nothing of the build's own: no data folder, no test stand-ins, no build paths.
grep -E '/data/|kvtest|standins|\.a$|CMakeFiles' <<<"$paths" && fail "build leftovers above"
# Every file owned by root.
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' <<<"$listing" || fail "files not owned by root"

# The programs find their libraries beside themselves, not in the build.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
for elf in kelmarvoxen kelmarvoxen-setup libQuillon.so Feradyne/libKvBackup.so; do
  runpath=$(readelf -d "$tree/usr/lib/kelmarvoxen/$elf" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  case $runpath in
    '$ORIGIN' | '$ORIGIN/..') ;;
    *) fail "$elf searches its libraries in '$runpath'" ;;
  esac
  readelf -S "$tree/usr/lib/kelmarvoxen/$elf" | grep -q '\.debug_info' && fail "$elf is not stripped"
done

# The changelog's newest entry is this version (an upgrade is told apart by it).
version=$(dpkg-deb -f "$deb" Version)
zcat "$tree/usr/share/doc/kelmarvoxen/changelog.gz" | head -n1 | grep -qF "kelmarvoxen ($version)" ||
  fail "the changelog's newest entry is not version $version (packaging/changelog)"

# Dependencies: the libraries' from dpkg-shlibdeps (with their versions), the Qt plug-ins
# and the maintainer scripts' tools by name.
depends=$(dpkg-deb -f "$deb" Depends)
for dep in 'libc6 (>=' 'libqt6widgets6' 'libqt6sql6 ' 'libavformat' 'libpulse0' 'libsodium23' \
  'libsqlite3-0' 'libpq5' 'libical3' 'libx11-6' 'zlib1g' 'libqt6sql6-sqlite' 'qt6-qpa-plugins' \
  'qt6-translations-l10n' 'adduser' \
  'debconf'; do
  grep -qF -- "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
grep -qF 'kelmarvoxen' <<<"$depends" && fail "depends on itself: $depends"
dpkg-deb -f "$deb" Recommends | grep -qF libqt6sql6-psql || fail "no Recommends: libqt6sql6-psql"

control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
for script in postinst postrm config templates md5sums; do
  grep -qx "./$script" <<<"$control" || fail "control file missing: $script"
done
for script in postinst postrm config; do
  dpkg-deb -I "$deb" "$script" | sh -n || fail "$script does not parse"
done

# Lintian's errors fail the package; its warnings are shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" || fail "lintian found errors"
else
  fail "lintian is not installed (scripts/ensure-deps installs it)"
fi

[[ $failures == 0 ]] || { echo "$failures failure(s) in $deb"; exit 1; }
echo "package contents, dependencies and lintian: all right"
