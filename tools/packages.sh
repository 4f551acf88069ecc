# Installs the Debian packages named in package lists (packages/*.txt) that
# are missing. Sourced by ./run, ./test and .ci/run; the caller sets
# `set -euo pipefail`.

# The packages of the given list files, one a line, without comments.
package_list() {
  local list line p
  for list in "$@"; do
    while IFS= read -r line || [[ -n $line ]]; do
      line=${line%%#*}
      for p in $line; do printf '%s\n' "$p"; done
    done <"$list"
  done
}

# Runs a command as root: directly when root, else through sudo where it
# exists; otherwise says what to run and ends the script with status 1.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "This needs root: $*" >&2
    exit 1
  fi
}

# Installs what is missing of the packages in the given lists: as root with
# apt-get, otherwise through sudo where it exists; else names the packages
# and ends the script with status 1. On a system without dpkg it says what
# it needs and goes on (the build then says what is missing).
ensure_packages() {
  local -a wanted missing=()
  mapfile -t wanted < <(package_list "$@")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
    return 0
  fi
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]} == 0)) && return 0

  local -a as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ${missing[*]}), then try again." >&2
      exit 1
    fi
  fi
  echo "installing: ${missing[*]}" >&2
  "${as_root[@]}" apt-get update >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}" >&2
}
