#!/bin/sh
# Start-up of the desktop program until its login window is painted, against a
# bare Qt dialog with one line edit (goal: at most 1.1x). Both run on a private
# Xvfb with a black root window and are timed from their start until the
# middle of their window is painted (bench_startup watch). The program runs
# from a copy of its folder with a fresh store beside it, so that nothing of
# the user's is used or changed.
# Usage: bench/startup/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 21)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
rounds="${2:-21}"
work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb"; rm -rf "$work"' EXIT INT TERM

command -v Xvfb >/dev/null || { echo "Xvfb is needed (Debian package xvfb)" >&2; exit 1; }
cmake --build "$build" --target bench_startup huidantong huidantong-initdb >/dev/null
mkdir "$work/app"
cp "$build/app/huidantong" "$work/app/"
"$build/app/huidantong-initdb" "$work/app/userdb.mdb" >/dev/null

# A free display number, told by Xvfb itself once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work"

watch="$build/bench/startup/bench_startup watch"
python3 - "$rounds" "$watch $work/app/huidantong" "$watch $build/bench/startup/bench_startup bare" <<'PY'
import statistics, subprocess, sys
rounds, ours, floor = int(sys.argv[1]), sys.argv[2], sys.argv[3]
times = {"huidantong": [], "bare dialog": []}
commands = {"huidantong": ours, "bare dialog": floor}
for name, command in commands.items():  # warm-up
    subprocess.run(command, shell=True, capture_output=True, check=True)
for _ in range(rounds):
    for name, command in commands.items():
        out = subprocess.run(command, shell=True, capture_output=True, text=True, check=True)
        times[name].append(float(out.stdout))
median = {name: statistics.median(values) for name, values in times.items()}
for name, value in median.items():
    print("median %-12s %7.1f ms to a painted window" % (name, value))
print("ratio  huidantong / bare dialog %.2f (goal: at most 1.1)"
      % (median["huidantong"] / median["bare dialog"]))
PY
