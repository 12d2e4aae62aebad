#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Mirovela, then the npm
# packages of the web interface and the stand-in backend.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # shell build
  cmake ninja-build clang libclang-rt-14-dev pkg-config git
  libgtk-4-dev libwebkitgtk-6.0-dev nlohmann-json3-dev libsodium-dev libbrotli-dev
  libcurl4-openssl-dev libarchive-dev libasio-dev libgtest-dev libgmock-dev
  # the shell's run time: the web engine's media plugins, which its recorder needs for dictation
  # (WebM with Opus; recommends are not installed, so they are named here)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # running the shell and its end-to-end tests
  xvfb xauth webkit2gtk-driver openbox wmctrl xdotool x11-utils imagemagick dbus dbus-x11
  # the desktop's file types and their tools (the installed connection-file type is tested with them)
  shared-mime-info xdg-utils libglib2.0-bin
  # the Debian package: its Depends (dpkg-shlibdeps through CPack, which finds programs with file)
  # and its checks
  dpkg-dev file lintian appstream
  # the start-up benchmark reads the screen through libX11 from Python
  python3
  # reference peers used by the tests
  chromium curl minisign squid tinyproxy socat
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
command -v node >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package.json ]; then
  npm ci --no-audit --no-fund
fi
