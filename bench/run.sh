#!/bin/sh
# Builds what the benchmarks need (the GCC build) and runs them: the cell transfers
# against memcpy (video_bench), then what the terminal host writes and costs on a
# pseudo-terminal beside dialog and whiptail (pty/ptybench.py); before them, the browser
# host in a headless Chromium beside an xterm.js page running dialog (web/webbench.js).
#   bench/run.sh [ptybench options: --term TERM ... --idle SECONDS --keys N --json FILE --keep DIR]
# BUILD=DIR uses another build directory of the gcc preset (default build/gcc).
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh bench
build=${BUILD:-build/gcc}
cmake --preset gcc -B "$build" >/dev/null
cmake --build "$build" --target video_bench formdemo windemo teskweb >/dev/null
echo "== video_bench (limit time / our time: 1.0 is as fast as the plain memory operation)"
"$build/bench/video_bench" --benchmark_color=false --benchmark_min_time=0.2s 2>/dev/null | grep -o "BM_.* of BM_.*"
echo
echo "== the browser host (teskweb and formdemo beside xterm.js, ws, node-pty and dialog; headless Chromium on loopback)"
node bench/web/webbench.js --build "$build"
echo
c++ -O2 -o "$build/bench/floor" bench/pty/floor.cpp
exec python3 bench/pty/ptybench.py --demos "$build/demos" --floor "$build/bench/floor" "$@"
