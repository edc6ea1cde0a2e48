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
./build/veltraxin call start_solve "@${spot}" --wait >"${result}"
if [ ! -t 2 ]; then
  # Without a terminal the call prints events, not a summary: make one.
  complete="$(tail -n 1 "${result}")"
  field() { grep -o "\"$1\":[^,}]*" <<<"${complete}" | head -n 1 | cut -d: -f2- | tr -d '"'; }
  echo "Solve $(field solve_id): $(field iteration) iterations, $(field exploitability_label)" \
    "$(field exploitability), quality $(field extended_quality), $(field elapsed_ms) ms," \
    "library record $(field library_record_id)" >&2
fi
echo "Full result: ${result}" >&2
