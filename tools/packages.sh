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

# The packages of the given lists that are not installed (all of them on a
# system without dpkg).
missing_packages() {
  local p
  while IFS= read -r p; do
    if ! command -v dpkg-query >/dev/null 2>&1 ||
      ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$p"
    fi
  done < <(package_list "$@")
}

# The command prefix that runs apt-get as root ("" when root, "sudo" where it
# exists); otherwise names the packages and ends the script with status 1.
root_prefix_for() {
  if [[ $(id -u) -eq 0 ]]; then
    printf ''
  elif command -v sudo >/dev/null 2>&1; then
    printf 'sudo'
  else
    echo "These Debian packages are missing: $*" >&2
    echo "Install them as root (apt-get install $*), then try again." >&2
    exit 1
  fi
}

# Installs what is missing of the packages in the given lists: as root with
# apt-get, otherwise through sudo where it exists; else names the packages
# and ends the script with status 1. On a system without dpkg it says what
# it needs and goes on (the build then says what is missing).
ensure_packages() {
  local -a missing
  mapfile -t missing < <(missing_packages "$@")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; make sure these are installed: ${missing[*]}" >&2
    return 0
  fi
  ((${#missing[@]} == 0)) && return 0
  local prefix
  prefix=$(root_prefix_for "${missing[@]}")
  local -a as_root=()
  [[ -n $prefix ]] && as_root=("$prefix")
  echo "installing: ${missing[*]}" >&2
  "${as_root[@]}" apt-get update >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}" >&2
}

# The installed packages that installing the given packages would upgrade
# (apt-get's simulation, nothing changed): Debian keeps a library of two
# architectures at one version, so an arm64 library newer than its installed
# amd64 twin upgrades the twin (and what depends on it exactly).
upgrades_for() {
  apt-get -s install --no-install-recommends "$@" 2>/dev/null |
    sed -n 's/^Inst \([^ ]*\) \[\([^]]*\)\] (\([^ ]*\).*/\1 \2 -> \3/p'
}
