#!/usr/bin/env bash
# Runs every test function of every test program on its own, each in a fresh
# process with the environment CTest gives that program (build/tests/env/).
# Programs run in parallel (those CTest runs alone run alone, at the end); the
# functions of one program run one after another, since they share the
# program's user directories and program directory.
#
#   scripts/run-each-test-function.sh [BUILD_DIR] [-j JOBS] [--reverse | --shuffle [SEED] | --pairs]
#                                     [-R PROGRAM_REGEX] [-F FUNCTION_REGEX]
#
# --reverse and --shuffle instead run each program once with all its functions
# in reversed or shuffled order; --pairs runs every function right after every
# other one (slow). -R and -F choose the programs and functions (grep -E).
# Prints every failure with the path of its log, which is kept; exits 1 on any.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUINTARA_BUILD_DIR:-$top/build}"
jobs="$(nproc)"
order=alone
seed=""
filter=""
functionFilter=""
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    --reverse) order=reverse; shift ;;
    --shuffle)
      order=shuffle; shift
      if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seed="$1"; shift; fi ;;
    --pairs) order=pairs; shift ;;
    -R) filter="$2"; shift 2 ;;
    -F) functionFilter="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
[ -d "$build" ] || { echo "no build folder $build: configure and build first" >&2; exit 2; }
build="$(cd "$build" && pwd)"
[ -d "$build/tests/env" ] || { echo "no $build/tests/env: configure and build first" >&2; exit 2; }
[ "$order" != shuffle ] || [ -n "$seed" ] || seed=$RANDOM

# The logs of passing runs are removed as they pass; those of failures stay.
logs="$(mktemp -d -t quintara-test-logs.XXXXXX)"
trap 'rm -f "$logs/summary"; rmdir "$logs" 2>/dev/null || true' EXIT
export build logs order seed functionFilter

# One program: prints "PASS|FAIL program function..." lines, logs under $logs,
# or "NONE program" when -F leaves none of its functions.
run_program() {
  local name="$1" env program functions=() f status=0
  mapfile -t env < "$build/tests/env/$name.env"
  program="$build/tests/bin/$name/$name"
  cd "$build/tests"
  mapfile -t functions < <(env "${env[@]}" "$program" -functions | sed -n 's/()$//p')
  if [ "${#functions[@]}" -eq 0 ]; then
    echo "FAIL $name: lists no test functions"
    return 1
  fi
  [ -z "$functionFilter" ] \
    || mapfile -t functions < <(printf '%s\n' "${functions[@]}" | grep -E -- "$functionFilter")
  [ "${#functions[@]}" -gt 0 ] || { echo "NONE $name"; return 0; }
  run() { # label, functions...
    local label="$1" log="$logs/$name.$1.log" t0="$EPOCHREALTIME" code=0; shift
    timeout --kill-after=10 240 env "${env[@]}" "$program" "$@" > "$log" 2>&1 || code=$?
    local took; took="$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
    if [ "$code" -eq 0 ]; then
      echo "PASS $name $label $took"
      rm -f "$log"
    else
      echo "FAIL $name $label (exit $code) $took"
      echo "    log: $log"
      [ "$order" = alone ] || echo "    order: $*"
      grep -E -A2 '^(FAIL!|QFATAL)' "$log" | sed 's/^/    /' | head -n 20
      status=1
    fi
  }
  case "$order" in
    alone) for f in "${functions[@]}"; do run "$f" "$f"; done ;;
    reverse) mapfile -t functions < <(printf '%s\n' "${functions[@]}" | tac); run reversed "${functions[@]}" ;;
    shuffle)
      mapfile -t functions < <(printf '%s\n' "${functions[@]}" | shuf --random-source=<(yes "$seed"))
      run shuffled "${functions[@]}" ;;
    pairs)
      for f in "${functions[@]}"; do
        for g in "${functions[@]}"; do [ "$f" = "$g" ] || run "$f,$g" "$f" "$g"; done
      done ;;
  esac
  return $status
}
export -f run_program

start=$SECONDS
mapfile -t programs < <(cd "$build/tests/env" && ls -- *.env | sed 's/\.env$//' | grep -E -- "${filter:-.}")
[ "${#programs[@]}" -gt 0 ] || { echo "no test program matches -R '$filter' in $build/tests/env" >&2; exit 2; }
shared=() alone=()
for p in "${programs[@]}"; do
  if [ -e "$build/tests/env/$p.alone" ]; then alone+=("$p"); else shared+=("$p"); fi
done
[ "$order" != shuffle ] || echo "shuffle seed $seed"
set +e
# Programs that CTest runs alone (RUN_SERIAL) run here alone too, after the rest.
printf '%s\n' "${shared[@]}" | xargs -r -P "$jobs" -I{} bash -c 'run_program "$1"' _ {} > "$logs/summary"
for p in "${alone[@]}"; do run_program "$p" >> "$logs/summary"; done
set -e
failures="$(grep -c '^FAIL' "$logs/summary" || true)"
runs="$(grep -c '^\(PASS\|FAIL\)' "$logs/summary" || true)"
if [ "$(grep -c '^NONE' "$logs/summary" || true)" -eq "${#programs[@]}" ]; then
  echo "no test function matches -F '$functionFilter' in ${programs[*]}" >&2
  exit 2
fi
grep -v '^\(PASS\|NONE\)' "$logs/summary" || true
echo "slowest:"
{ grep '^\(PASS\|FAIL\)' "$logs/summary" || true; } | awk '{ print $NF " s  " $2 " " $3 }' | sort -rn | sed -n '1,5s/^/  /p'
echo "${#programs[@]} programs, $runs runs ($order), $failures failed, $((SECONDS - start)) s"
[ "$failures" -eq 0 ]
