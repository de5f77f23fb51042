#!/usr/bin/env bash
# Installs what the browser tests need: Debian's Chromium (with a colour emoji
# font, so the page's icons show as a person sees them) and the npm packages
# pinned in package-lock.json. Quick when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(chromium fonts-noto-color-emoji)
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

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "install-node.sh: node and npm (Node.js 20 or newer) are needed for the browser tests" >&2
  exit 1
fi
if (( $(node -p 'process.versions.node.split(".")[0]') < 20 )); then
  echo "install-node.sh: Node.js 20 or newer is needed, found $(node --version)" >&2
  exit 1
fi

# npm ci writes node_modules/.package-lock.json; an older one means the lock
# file changed since the last install.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
