#!/usr/bin/env bash
# A subtitle file translated end to end through the command line, beside ffmpeg transcoding the
# same file, measured side by side in this one run:
#  - bench/data/big.srt (100,000 cues) with the offline engine, no cache, batches of 100 eight at
#    a time (as bench/job.sh): our wall time /
#    `ffmpeg -i big.srt out.srt`, target at most 0.35 (medians of alternating rounds), the trial
#    before the first request and the proof of the written file included;
#  - peak resident memory of that run above the program's own (a one-cue run), target under
#    5 x the file size;
#  - peak resident memory of bench/data/million.ass (1,000,000 events) translated the same way,
#    target at most 5 x the file size.
# Peaks are of our process alone (bench/own-peak.py).
# Usage: bench/subtitle-file.sh   (builds the bench preset; inputs are generated under bench/data/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/bench/data"
cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target doraviva-cli >/dev/null
python3 "$root/bench/generate_subtitles.py" "$data" --million-ass >/dev/null
cli="$root/build/bench/Sources/doraviva-cli/doraviva-cli"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Settings, cache and temporary files of the runs stay in the scratch folder.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export TMPDIR="$scratch"
mkdir -p "$HOME"
cp "$data/big.srt" "$scratch/big.en.srt"
printf '1\n00:00:01,000 --> 00:00:02,000\nHello.\n' >"$scratch/tiny.en.srt"
# The engine options of bench/job.sh: batches of 100 subtitles, eight at a time.
translate() { "$cli" translate --provider echo --no-cache --overwrite --batch-size 100 --concurrency 8 "$1" >/dev/null 2>&1; }
# shellcheck source=bench/elapsed.sh
source "$root/bench/elapsed.sh"

runs=7
: >"$scratch/times.txt"
for round in $(seq "$runs"); do
    echo "ffmpeg $(elapsed_ms ffmpeg -v error -y -i "$data/big.srt" "$scratch/out.srt")" >>"$scratch/times.txt"
    echo "ours $(elapsed_ms translate "$scratch/big.en.srt")" >>"$scratch/times.txt"
done
cmp -s <(grep -c -- '-->' "$scratch/big.en.srt") <(grep -c -- '-->' "$scratch/big.es.srt") ||
    { echo "the translation lost cues" >&2; exit 1; }

peak() { "$root/bench/own-peak.py" "$cli" translate --provider echo --no-cache --overwrite --batch-size 100 --concurrency 8 "$1"; }
peak "$scratch/big.en.srt" >"$scratch/peak-big"
peak "$scratch/tiny.en.srt" >"$scratch/peak-tiny"
cp "$data/million.ass" "$scratch/million.en.ass"
peak "$scratch/million.en.ass" >"$scratch/peak-million"

python3 - "$scratch" "$runs" "$(stat -c %s "$data/big.srt")" "$(stat -c %s "$data/million.ass")" <<'PY'
import statistics, sys
scratch, runs, size, million = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
times = {"ffmpeg": [], "ours": []}
for line in open(f"{scratch}/times.txt"):
    kind, ms = line.split()
    times[kind].append(float(ms))
median = {kind: statistics.median(values) for kind, values in times.items()}
ours, ffmpeg = median["ours"], median["ffmpeg"]
verdict = "ok" if ours <= 0.35 * ffmpeg else "MISSED"
print(f"medians of {runs} alternating rounds, 100,000 cues, offline engine, no cache, batches of 100 x 8")
print(f"subtitle file job {ours:.0f} ms  ffmpeg -i big.srt out.srt {ffmpeg:.0f} ms  ratio {ours / ffmpeg:.3f}"
      f"  target 0.35 {verdict}")
peak = int(open(f"{scratch}/peak-big").read().split()[-1])
own = int(open(f"{scratch}/peak-tiny").read().split()[-1])
growth = (peak - own) * 1024 / size
verdict = "ok" if growth < 5 else "MISSED"
print(f"subtitle file job peak resident {peak} KiB, {peak - own} KiB above the program's own {own} KiB"
      f" ({growth:.2f} x file)  target 5 {verdict}")
peak = int(open(f"{scratch}/peak-million").read())
growth = peak * 1024 / million
verdict = "ok" if growth <= 5 else "MISSED"
print(f"ASS file job, 1,000,000 events, peak resident {peak} KiB ({growth:.2f} x file)  target 5 {verdict}")
PY
