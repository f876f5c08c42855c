#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds and starts the workstation; arguments
# go to the program (an access word, "-WORD").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/ui/kord4 "$@"
