#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Parlando need.
# Runs apt-get only when something is missing, so a prepared machine needs no network.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev clang
  qt6-base-dev libxcb1-dev qt6-multimedia-dev libqt6multimedia6 libqt6multimediawidgets6
  libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev  # the converter's other inputs
  libflac-dev libmpg123-dev  # the converter's FLAC and MP3 readers
  libasound2-dev libasound2-plugins
  fonts-nanum
  libdbus-1-dev  # the single instance's door on the session bus
  libpulse-dev pulseaudio pulseaudio-utils sox xvfb xauth ffmpeg
  qt6-svg-dev dbus desktop-file-utils appstream man-db file dpkg-dev
  libgl1-mesa-dri  # draws the video frames under Xvfb (software OpenGL)
  xdotool  # app_bench clicks the real window under Xvfb
  gstreamer1.0-plugins-base-apps mpv  # benchmark only: players app_bench sets parlando against
  # the desktop's view: MPRIS clients, the window's X properties, the package
  # checker, and a Wayland compositor with Qt's Wayland plugin
  playerctl x11-utils lintian weston qt6-wayland
  # the converter's tests read files written by other programs
  locales  # localedef makes ko_KR.eucKR for the converter's code-page test
  sndfile-programs gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
