#!/usr/bin/env bash
# The translation job against the raw ffmpeg commands it runs, side by side in one run:
#  - a 10-minute 720p MKV with a 1,000-cue English track, offline engine, no cache:
#    job wall time / (ffprobe + extract + mux + fsync + ffprobe) wall time, target at most 1.05
#    (both in one process, see JobBench.cpp);
#  - a job whose track has 100,000 cues: what the proof on the written file adds at its end
#    (our reread of the rebuilt track and a player's reading of the copy's two tracks) / the
#    whole job, target at most 5 %;
#  - peak memory of that job, target under 200 MB.
# Usage: bench/job.sh   (builds the bench preset; inputs are generated under bench/data/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/bench/data/job"
mkdir -p "$data"
cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target doraviva-cli JobBench >/dev/null
cli="$root/build/bench/Sources/doraviva-cli/doraviva-cli"

cues() { # count seconds-per-cue(ms) file
  python3 - "$@" <<'PY'
import sys
count, step, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def t(ms): return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
with open(path, "w") as f:
    for i in range(count):
        start = i * step
        f.write("%d\n%s --> %s\n%s\n\n" % (i + 1, t(start), t(start + step - 50),
                "Line %d of the dialogue, with <i>some</i> words." % i if i % 3 else "[MUSIC]\nWho's there? %d" % i))
PY
}

movie="$data/movie.mkv"
if [ ! -s "$movie" ]; then
  cues 1000 600 "$data/movie.srt"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=600" -i "$data/movie.srt" \
    -map 0 -map 1 -c:v libx264 -preset ultrafast -crf 35 -c:s copy -metadata:s:s:0 language=eng "$movie"
fi
many="$data/many.mkv"
if [ ! -s "$many" ]; then
  cues 100000 100 "$data/many.srt"
  ffmpeg -v error -y -f lavfi -i "color=black:s=64x64:r=1:d=10000" -i "$data/many.srt" \
    -map 0 -map 1 -c:v libx264 -preset ultrafast -c:s copy -metadata:s:s:0 language=eng "$many"
fi

printf 'job, 10 min 720p, 1,000 cues:   '
"$root/build/bench/bench/JobBench" "$movie"

printf 'job, 100,000 cues:               '
"$root/build/bench/bench/JobBench" --proof "$many"

/usr/bin/time -o "$data/peak" -f '%M' "$cli" translate --provider echo --no-cache --overwrite --batch-size 100 \
  --concurrency 8 --output "$data/many.es.mkv" "$many" >/dev/null 2>&1
peak=$(tail -1 "$data/peak")
awk -v kb="$peak" 'BEGIN { printf "job, 100,000 cues:               peak memory %.1f MB (target < 200 MB)\n", kb / 1024 }'
