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

runs=5
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Median wall time in milliseconds of `runs` runs of a command.
median_ms() {
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@"
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

ffmpeg_srt=$(median_ms ffmpeg -v error -y -i "$data/big.srt" "$scratch/out.srt")
ffmpeg_ass=$(median_ms ffmpeg -v error -y -i "$data/big.ass" "$scratch/out.ass")

./build/bench/bench/subtitles --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$scratch/bench.json" --benchmark_out_format=json >/dev/null

python3 - "$scratch/bench.json" "$ffmpeg_srt" "$ffmpeg_ass" <<'PY'
import json, sys
# Medians of the repeated benchmarks; the hostile ones run once.
results = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
           if b.get("aggregate_name", "median") == "median"}
ffmpeg_srt, ffmpeg_ass = float(sys.argv[2]), float(sys.argv[3])
print(f"{'measure':44} {'ms':>9} {'ffmpeg ms':>10} {'ratio':>7} {'target':>7}")
for name, label, ffmpeg, target in (
        ("BM_SrtRoundTrip", "SubRip parse+texts+setTexts+render", ffmpeg_srt, 0.10),
        ("BM_AssRoundTrip", "ASS parse+texts+setTexts+render", ffmpeg_ass, 0.25)):
    ours = results[name]
    verdict = "ok" if ours <= target * ffmpeg else "MISSED"
    print(f"{label:44} {ours:9.1f} {ffmpeg:10.0f} {ours / ffmpeg:7.3f} {target:7.2f} {verdict}")
for name, label in (("BM_LoadSrt/UTF8", "Subtitles::load SubRip, UTF-8"),
                    ("BM_LoadSrt/Windows1252", "Subtitles::load SubRip, Windows-1252")):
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
