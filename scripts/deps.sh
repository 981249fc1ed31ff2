#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
#   scripts/deps.sh          what building and running the editor needs
#   scripts/deps.sh --test   also what the tests and benchmarks need
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev libgl-dev libjpeg-dev libx11-dev libxcb1-dev
      libcups2-dev fonts-dejavu-core fontconfig)
if [ "${1:-}" = "--test" ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev libgif-dev giflib-tools pgn-extract python3-pil poppler-utils
        gifsicle xvfb xauth xclip xdotool xdg-utils desktop-file-utils libglib2.0-bin shared-mime-info gtk-update-icon-cache ccache
        cups-daemon cups-client cups-filters openbox)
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
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
