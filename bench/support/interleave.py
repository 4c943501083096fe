#!/usr/bin/env python3
"""Times shell commands as whole processes, taking turns round by round, and
prints each one's median and peak resident memory, and the ratio of each odd
command to the even one after it. Taking turns matters on a shared machine:
a slow minute then costs every command alike instead of whichever ran in it.

Usage: interleave.py ROUNDS NAME COMMAND [NAME COMMAND ...]
"""
import os
import statistics
import subprocess
import sys
import time


def run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("failed (%d): %s" % (status, command))
    return elapsed, usage.ru_maxrss / 1024.0


def main():
    rounds = int(sys.argv[1])
    pairs = list(zip(sys.argv[2::2], sys.argv[3::2]))
    times = {name: [] for name, _ in pairs}
    peaks = {name: 0.0 for name, _ in pairs}
    for name, command in pairs:  # warm-up round
        run(command)
    for _ in range(rounds):
        for name, command in pairs:
            elapsed, peak = run(command)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
    median = {name: statistics.median(values) for name, values in times.items()}
    for name, _ in pairs:
        print("median %-22s %7.3f s   peak %6.1f MiB" % (name, median[name], peaks[name]))
    for (ours, _), (floor, _) in zip(pairs[0::2], pairs[1::2]):
        print("ratio  %-22s / %-22s %.2f" % (ours, floor, median[ours] / median[floor]))


main()
