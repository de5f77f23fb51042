#!/usr/bin/env bash
# Python packages from PyPI; called by install.sh.
set -euo pipefail

# pyHanko signs PDFs (the library, for the Python that `python3` finds) and
# validates signatures (the `pyhanko` command of its CLI package). Pinned;
# pip is skipped when both already work.
pyhanko_version=0.38.0
pyhanko_cli_version=0.6.0
if ! { python3 -c 'import pyhanko' 2>/dev/null && pyhanko --version >/dev/null 2>&1; }; then
  pip_args=(--quiet --disable-pip-version-check "pyhanko==$pyhanko_version" "pyhanko-cli==$pyhanko_cli_version")
  # Debian's own Python takes packages from pip only when told to.
  if python3 -c 'import os, sys, sysconfig
sys.exit(not os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED")))'; then
    pip_args+=(--break-system-packages)
  fi
  echo "installing: pyhanko==$pyhanko_version pyhanko-cli==$pyhanko_cli_version"
  python3 -m pip install "${pip_args[@]}"
  # A pyenv Python reaches new commands through shims made here.
  if command -v pyenv >/dev/null; then pyenv rehash; fi
fi
