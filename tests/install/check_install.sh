#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks the tree as a Debian
# system would use it: the binary, a desktop entry that desktop-file-validate
# passes, a man page that man renders without warnings and that lists every
# option of --help, the icons as PNGs of their sizes, and the licence texts.
#
#   check_install.sh BUILD_DIR [--strict]
#
# Without --strict a missing checking tool skips (status 77).
set -euo pipefail

build=$1
strict=${2:-}
for tool in desktop-file-validate man identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed"
    [[ $strict == --strict ]] && exit 1
    exit 77
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

[[ -x $root/bin/torbanix ]] || fail "no executable bin/torbanix"
"$root/bin/torbanix" --version | grep -qx 'torbanix [0-9.]*' || fail "the installed binary has no --version"
# The modules the build made (the window host, the terminal's sound), where
# the program looks for them from bin/.
for module in "$build"/torbanix-*.so; do
  [[ -e $module ]] || continue
  [[ -f $root/lib/torbanix/${module##*/} ]] || fail "no lib/torbanix/${module##*/}"
done

desktop=$root/share/applications/torbanix.desktop
if [[ -f $desktop ]]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate says: $out"
else
  fail "no share/applications/torbanix.desktop"
fi

page=$root/share/man/man6/torbanix.6
if [[ -f $page ]]; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man --warnings: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' || fail "the man page has no EXIT STATUS"
  # Every option that --help names, of the program and of render, is on the
  # page as man shows it.
  shown=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for command in "" render; do
    for option in $("$root/bin/torbanix" $command --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -q -e "$option\b" <<<"$shown" || fail "the man page lacks ${command:+$command }$option"
    done
  done
else
  fail "no share/man/man6/torbanix.6"
fi

for size in 16 24 32 48 64 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/torbanix.png
  if [[ -f $icon ]]; then
    seen=$(identify -format '%m %wx%h' "$icon" 2>&1) || true
    [[ $seen == "PNG ${size}x${size}" ]] || fail "$icon is '$seen', not a ${size}x${size} PNG"
  else
    fail "no icon of ${size}x${size}"
  fi
done

for licence in LICENSE OFL-Terminus.txt; do
  [[ -s $root/share/doc/torbanix/$licence ]] || fail "no share/doc/torbanix/$licence"
done

if ((failed)); then exit 1; fi
echo "the installed tree is complete:"
(cd "$stage" && find . -type f | sort)
