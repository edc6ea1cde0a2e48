#!/usr/bin/env bash
# The main job: builds when needed, then solves a bundled spot from the
# command line (the river spot unless another start_solve argument file is
# given), waiting for the solve worker to finish. Progress and a summary go to
# the terminal, the full "solve-complete" payload to build/last_solve.json;
# the solve is stored in the local solve library of the default data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
spot="${1:-examples/river_spot.json}"
result="build/last_solve.json"
# Log records would tear the progress bar; VELTRAXIN_LOG=info shows them.
export VELTRAXIN_LOG="${VELTRAXIN_LOG:-warn}"
if [ -t 2 ]; then
  ./build/veltraxin call start_solve "@${spot}" --wait >"${result}"
else
  # Without a terminal every progress event would be a line of its own: keep
  # the summary only.
  set +e
  ./build/veltraxin call start_solve "@${spot}" --wait 2>&1 >"${result}" | grep -v '^{"event"' >&2
  status=${PIPESTATUS[0]}
  set -e
  [ "${status}" -eq 0 ] || exit "${status}"
fi
echo "Full result: ${result}" >&2
