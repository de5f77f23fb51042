#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages.
# Quick when everything is present: it only asks apt for what is missing.
#   scripts/install.sh          build, run and test
#   scripts/install.sh bench    also what the benchmarks compare against
set -euo pipefail

packages=(
  g++ cmake ninja-build
  libboost-dev libgtest-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  libzip-dev libutf8proc-dev
  qpdf poppler-utils ghostscript ocrmypdf tesseract-ocr-eng
  openssl python3 python3-pip
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  librsvg2-bin fonts-inter
)
if [[ "${1:-}" == bench ]]; then
  packages+=(wrk nginx curl)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# What comes from the language registries is installed by a script of its own.
here="$(dirname "$0")"
for part in install-python.sh install-node.sh; do
  [[ -x "$here/$part" ]] && "$here/$part"
done
exit 0
