#!/usr/bin/env bash
# The main job: builds when needed, then runs Veltraxin.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
./build/veltraxin --version
