#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds and starts the workstation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/ui/kord4 ]; then
  exec build/ui/kord4 "$@"
else
  echo "Built build/library/libkord4.so; the workstation program is not part of this build yet."
fi
