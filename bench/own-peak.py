#!/usr/bin/env python3
"""Runs a command and prints the peak resident memory of its own process in KiB, not counting the
programs it starts: /usr/bin/time's figure is the largest of them all, which for a job that runs
ffprobe on a big file is ffprobe's. The kernel keeps the process's high-water mark (VmHWM); it is
read every millisecond until the process ends, so only a peak in its last millisecond is missed.

Usage: bench/own-peak.py COMMAND [ARGUMENT]...   (the command's output is discarded)
"""
import subprocess
import sys
import time


def high_water_mark(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    process = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, high_water_mark(process.pid))
        time.sleep(0.001)
    if process.returncode != 0:
        sys.exit(f"{sys.argv[1]} failed with status {process.returncode}")
    print(peak)


if __name__ == "__main__":
    main()
