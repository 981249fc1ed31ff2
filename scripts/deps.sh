#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
#   scripts/deps.sh          what building and running the editor needs
#   scripts/deps.sh --test   also what the tests and benchmarks need
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev libgl-dev libjpeg-dev libx11-dev libxcb1-dev
      libcups2-dev fonts-dejavu-core fontconfig)
if [ "${1:-}" = "--test" ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev libgif-dev giflib-tools pgn-extract python3-pil poppler-utils
        python3-gi gir1.2-gtk-3.0  # a GTK program that drags onto the editor
        gifsicle clang-format-14 xvfb xauth xclip xdotool xdg-utils desktop-file-utils libglib2.0-bin shared-mime-info gtk-update-icon-cache ccache
        cups-daemon cups-client cups-filters openbox
        libfile-mimeinfo-perl)  # xdg-open's file types where no desktop is known, as a desktop install brings it
fi
# One query for all packages: each installed one prints its name (a package dpkg has never heard of prints
# nothing, and makes dpkg-query fail, which is no error here).
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed["$name"]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null || true)
missing=()
for p in "${pkgs[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Another program may hold the package manager's locks: a fresh desktop often installs its updates right after
# start, and apt-get fails at once on a held lock (apt-get update has no wait of its own; install waits with
# DPkg::Lock::Timeout, which covers a lock taken between our look and its start). So we wait for them first,
# with a line saying so, at most DRAVIK_APT_WAIT seconds (default 30 minutes).
apt_wait="${DRAVIK_APT_WAIT:-1800}"
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
# "name (process N)" of a program that holds one of the locks; nothing when they are free. apt's locks are
# fcntl locks, which flock(1) does not see: lslocks lists them (as root, with their files).
lock_holder() {
  command -v lslocks >/dev/null || return 0
  $SUDO lslocks -n -r -o PID,COMMAND,PATH 2>/dev/null |
    awk -v locks="${apt_locks[*]}" 'BEGIN { n = split(locks, l, " "); for (i = 1; i <= n; i++) held[l[i]] = 1 }
                                    ($3 in held) { print $2 " (process " $1 ")"; exit }'
}
wait_for_package_manager() {
  local holder said="" start=$SECONDS
  while holder="$(lock_holder)"; [ -n "$holder" ]; do
    if [ -z "$said" ]; then
      echo "Waiting for the package manager: $holder holds its lock (at most $apt_wait s)..."
      said=1
    fi
    if [ $((SECONDS - start)) -ge "$apt_wait" ]; then
      echo "The package manager is still busy after $apt_wait s ($holder): try again when it has finished." >&2
      exit 1
    fi
    sleep 1
  done
  [ -z "$said" ] || echo "The package manager is free; going on."
}
# apt-get after the wait; once more when it failed because another program took a lock meanwhile.
apt_get() {
  local tries=0
  until wait_for_package_manager
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_wait" "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 3 ] && [ -n "$(lock_holder)" ] || return 1
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
