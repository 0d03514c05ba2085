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

missing_packages() {
  missing=()
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
}

missing_packages
if [ ${#missing[@]} -eq 0 ]; then
  echo "All ${#wanted[@]} Debian packages the suite needs are installed."
  exit 0
fi

# One install of ours at a time on this machine: a second one waits here for the first and then
# finds what it installed.
lock_file=${TMPDIR:-/tmp}/analoguesuite-packages.lock
exec 9>>"$lock_file"
chmod a+rw "$lock_file" 2>/dev/null || true
if ! flock -n 9; then
  echo "Waiting for another install of the suite's packages to finish..."
  flock -w "$longest_wait" 9 || { echo "install-packages: another install held $lock_file for ${longest_wait} s" >&2; exit 1; }
  missing_packages
  if [ ${#missing[@]} -eq 0 ]; then
    echo "All ${#wanted[@]} Debian packages the suite needs are installed."
    exit 0
  fi
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

# Runs apt-get with its arguments, again every few seconds while it fails, until it succeeds or
# longest_wait has passed: `apt-get update` fails at once while another apt holds the package
# lists (the dpkg lock timeout does not cover them), and an install waits for dpkg's lock.
apt_get() {
  local waited=0
  until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@"; do
    if [ "$waited" -ge "$longest_wait" ]; then
      echo "install-packages: apt-get $1 still fails after ${waited} s" >&2
      return 1
    fi
    echo "apt-get $1 failed (another package manager run?); trying again in 10 s"
    sleep 10
    waited=$((waited + 10))
  done
}

echo "Installing missing Debian packages: ${missing[*]}"
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
