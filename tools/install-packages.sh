#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are not installed yet
# (through sudo when not run as root). Waits for another install that holds the package manager
# (this script in another checkout, or any apt or dpkg run) instead of failing: a few minutes at
# most.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Longest wait for the package manager, seconds.
longest_wait=600

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/debian-packages.txt" | grep -v '^$')

# Sets missing to the wanted packages not installed yet; ends the script when there are none.
exit_if_all_installed() {
  missing=()
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "All ${#wanted[@]} Debian packages the suite needs are installed."
    exit 0
  fi
}

exit_if_all_installed

# One install of ours at a time on this machine: a second one waits here for the first and then
# finds what it installed.
lock_file=${TMPDIR:-/tmp}/analoguesuite-packages.lock
exec 9>>"$lock_file"
chmod a+rw "$lock_file" 2>/dev/null || true
if ! flock -n 9; then
  echo "Waiting for another install of the suite's packages to finish..."
  flock -w "$longest_wait" 9 || { echo "install-packages: another install held $lock_file for ${longest_wait} s" >&2; exit 1; }
  exit_if_all_installed
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

# Runs apt-get with its arguments; while it fails because another package manager holds its lock,
# again every 10 s until longest_wait has passed (`apt-get update` fails at once while another apt
# holds the package lists: dpkg's lock timeout does not cover them). Any other failure is final.
apt_get() {
  local waited=0 output status
  output=$(mktemp)
  while :; do
    status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1 | tee "$output" ||
      status=$?
    if [ "$status" -eq 0 ]; then
      rm -f "$output"
      return 0
    fi
    if ! grep -qiE 'could not get lock|unable to lock|unable to acquire the dpkg frontend lock' "$output" ||
       [ "$waited" -ge "$longest_wait" ]; then
      rm -f "$output"
      echo "install-packages: apt-get $1 failed" >&2
      return 1
    fi
    echo "Another package manager holds its lock; trying apt-get $1 again in 10 s"
    sleep 10
    waited=$((waited + 10))
  done
}

echo "Installing missing Debian packages: ${missing[*]}"
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
