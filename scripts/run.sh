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
# The call prints the command's answer, then the payload: the file gets the
# payload alone.
output="$(mktemp)"
trap 'rm -f "${output}"' EXIT
# Log records would tear the progress bar; VELTRAXIN_LOG=info shows them.
export VELTRAXIN_LOG="${VELTRAXIN_LOG:-warn}"
set +e
if [ -t 2 ]; then
  ./build/veltraxin call start_solve "@${spot}" --wait >"${output}"
  status=$?
else
  # Without a terminal every progress event would be a line of its own: keep
  # the summary only.
  ./build/veltraxin call start_solve "@${spot}" --wait 2>&1 >"${output}" | grep -v '^{"event"' >&2
  status=${PIPESTATUS[0]}
fi
set -e
# A solve that started always ends with its payload, also when its result
# could not be stored (the call then exits 1 and says why).
if [ "$(wc -l <"${output}")" -ge 2 ]; then
  tail -n 1 "${output}" >"${result}"
  echo "Full result: ${result}" >&2
fi
exit "${status}"
