#!/usr/bin/env bash
# Builds the benchmarks, generates the large subtitle files and prints our round trip beside
# ffmpeg reading and rewriting the same files, measured in this one run.
#   bench/subtitles.sh            (from the repository root or anywhere)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/bench/data"
cd "$root"

cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target subtitles >/dev/null
python3 bench/generate_subtitles.py "$data"

runs=7
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=bench/elapsed.sh
source "$root/bench/elapsed.sh"

# ffmpeg and our round trips take turns, round after round, so that both see the same load
# on a shared machine; the medians of the rounds are compared.
: >"$scratch/ffmpeg.txt"
for round in $(seq "$runs"); do
    echo "srt $(elapsed_ms ffmpeg -v error -y -i "$data/big.srt" "$scratch/out.srt")" >>"$scratch/ffmpeg.txt"
    echo "ass $(elapsed_ms ffmpeg -v error -y -i "$data/big.ass" "$scratch/out.ass")" >>"$scratch/ffmpeg.txt"
    ./build/bench/bench/subtitles --benchmark_filter=RoundTrip --benchmark_min_time=0.5 \
        --benchmark_format=json --benchmark_out="$scratch/round-$round.json" --benchmark_out_format=json >/dev/null
done
./build/bench/bench/subtitles --benchmark_filter=-RoundTrip --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$scratch/bench.json" \
    --benchmark_out_format=json >/dev/null

python3 - "$scratch" "$runs" <<'PY'
import json, statistics, sys
scratch, runs = sys.argv[1], int(sys.argv[2])
ffmpeg = {"srt": [], "ass": []}
for line in open(f"{scratch}/ffmpeg.txt"):
    kind, ms = line.split()
    ffmpeg[kind].append(float(ms))
ours = {"BM_SrtRoundTrip": [], "BM_AssRoundTrip": []}
for round in range(1, runs + 1):
    for b in json.load(open(f"{scratch}/round-{round}.json"))["benchmarks"]:
        ours[b["run_name"]].append(b["real_time"])
# Medians of the repeated benchmarks; the hostile ones run once.
results = {b["run_name"]: b["real_time"] for b in json.load(open(f"{scratch}/bench.json"))["benchmarks"]
           if b.get("aggregate_name", "median") == "median"}
print(f"medians of {runs} alternating rounds")
print(f"{'measure':44} {'ms':>9} {'ffmpeg ms':>10} {'ratio':>7} {'target':>7}")
for name, kind, label, target in (
        ("BM_SrtRoundTrip", "srt", "SubRip parse+texts+setTexts+render", 0.06),
        ("BM_AssRoundTrip", "ass", "ASS parse+texts+setTexts+render", 0.25)):
    mine, theirs = statistics.median(ours[name]), statistics.median(ffmpeg[kind])
    verdict = "ok" if mine <= target * theirs else "MISSED"
    print(f"{label:44} {mine:9.1f} {theirs:10.0f} {mine / theirs:7.3f} {target:7.2f} {verdict}")
for name, label in (("BM_LoadSrt/UTF8", "Subtitles::load SubRip, UTF-8"),
                    ("BM_LoadSrt/Windows1252", "Subtitles::load SubRip, Windows-1252"),
                    ("BM_DecodeSrt/UTF8", "Subtitles::decode, UTF-8"),
                    ("BM_DecodeSrt/Windows1252", "Subtitles::decode, Windows-1252 by the detector"),
                    ("BM_SrtTimingLines", "100,000 timing lines read")):
    print(f"{label:44} {results[name]:9.1f}")
print("hostile inputs at scale 1 and 2 (twice the input must take about twice the time):")
for name, ms in results.items():
    if name.startswith("BM_Hostile"):
        parts = name.split("/")
        label = f"{parts[0][len('BM_Hostile'):]} {parts[1]} x{parts[2]}"
        print(f"  {label:42} {ms:9.1f}")
PY

echo "peak memory of one load and round trip:"
for file in big.srt big-1252.srt big.ass; do
    ./build/bench/bench/subtitles --peak-memory "$file" | sed 's/^/  /'
done
