#!/usr/bin/env bash
# Installs the Debian packages Moxbar needs to build, test and run.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libbenchmark-dev
  libkissfft-dev libfftw3-dev
  libcairo2-dev libpixman-1-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libfreetype-dev fonts-roboto
  libx11-dev libxtst-dev xvfb xdotool x11-utils xauth
  libsndfile1-dev
  time bc
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale for the tests that check parameter texts do not
# follow the host process's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
