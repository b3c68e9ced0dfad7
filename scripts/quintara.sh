#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then runs the application
# ("run") or the whole test suite ("test"), or fuzzes the workbook readers, the
# driver's print document check and the configuration file's reading ("fuzz
# [seconds]", each that long, default 900, with clang's libFuzzer and the address
# and undefined-behaviour sanitizers).
set -euo pipefail

usage() {
  cat <<EOF
usage: $0 [run | test | fuzz [SECONDS]]
Installs the Debian packages that are missing, builds, then
  run             starts the application (the default; builds it alone)
  test            runs all tests (builds the tests and the benchmarks too)
  fuzz [SECONDS]  fuzzes the four file-reading programs at once with the
                  sanitizers, each SECONDS long (default 900), in build-fuzz/
EOF
}

# The mode is checked before anything is installed or built.
mode="${1:-run}"
case "$mode" in
  -h|--help) usage; exit 0 ;;
  run|test) [ $# -le 1 ] || { echo "$0: $mode takes no arguments" >&2; usage >&2; exit 2; } ;;
  fuzz)
    [ $# -le 2 ] && [[ "${2:-900}" =~ ^[1-9][0-9]*$ ]] || {
      echo "$0: fuzz takes one number of seconds, 1 or more" >&2; usage >&2; exit 2; } ;;
  *) echo "$0: unknown mode \"$mode\"" >&2; usage >&2; exit 2 ;;
esac

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUINTARA_BUILD_DIR:-$top/build}"
packages=(cmake g++ make pkgconf qtbase5-dev libqt5sql5-sqlite qttools5-dev qttools5-dev-tools
          libquazip1-qt5-dev libxxhash-dev qttranslations5-l10n)
[ "$mode" = fuzz ] && packages+=(clang libclang-rt-14-dev python3)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs="$(nproc)"
if [ "$mode" = fuzz ]; then
  seconds="${2:-900}"
  fuzz="${QUINTARA_FUZZ_DIR:-$top/build-fuzz}"
  cmake -S "$top" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQUINTARA_FUZZ=ON
  # Each program with the seed folder of its inputs.
  programs=(workbook_xls:xls workbook_xlsx:xlsx driver_printdoc:printdoc store_configuration:ini)
  cmake --build "$fuzz" -j "$jobs" --target fuzz_workbook_xls fuzz_workbook_xlsx fuzz_driver_printdoc \
    fuzz_store_configuration
  /usr/bin/python3 "$top/bench/fuzz_seeds.py" "$fuzz/fuzz-seeds"
  for entry in "${programs[@]}"; do
    program="${entry%%:*}" seeds="${entry#*:}"
    mkdir -p "$fuzz/fuzz-corpus-$seeds" "$fuzz/fuzz-findings-$seeds"
    # Qt keeps the INI files it read in a cache, which the leak check would
    # take for a leak at nearly every input, slowing the run sixfold.
    leaks=1
    [ "$program" = store_configuration ] && leaks=0
    "$fuzz/bench/fuzz_$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -detect_leaks="$leaks" -print_final_stats=1 -artifact_prefix="$fuzz/fuzz-findings-$seeds/" \
      "$fuzz/fuzz-corpus-$seeds" "$fuzz/fuzz-seeds/$seeds" > "$fuzz/fuzz-$seeds.log" 2>&1 &
  done
  status=0
  for entry in "${programs[@]}"; do
    wait -n || status=1
  done
  for entry in "${programs[@]}"; do
    seeds="${entry#*:}"
    echo "$seeds: $(grep -E '^Done [0-9]+ runs' "$fuzz/fuzz-$seeds.log" || echo 'stopped early, see the log')"
    ls "$fuzz/fuzz-findings-$seeds"
  done
  exit "$status"
fi
# "run" builds the application alone; "test" also builds every test and bench
# program, so that a bench that no longer compiles is found too.
if [ "$mode" = run ]; then
  options=(-DBUILD_TESTING=OFF -DQUINTARA_BUILD_BENCH=OFF)
else
  options=(-DBUILD_TESTING=ON -DQUINTARA_BUILD_BENCH=ON)
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$build" -j "$jobs"

if [ "$mode" = run ]; then
  exec "$build/app/quintara"
fi
cd "$build"
# Time-outs are set per test in tests/CMakeLists.txt: 45 s per test
# function, 240 s per program.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
