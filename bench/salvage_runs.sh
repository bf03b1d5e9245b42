#!/usr/bin/env bash
# Three runs of the salvage campaign (seeds 101, 202, 303, 1,000 images each), each shared out
# among three processes at once, and for each run its counts added up over the shares and the
# median and worst of every ratio of time taken over all its images.
# Usage: bench/salvage_runs.sh [IMAGES] [SEEDS...]   (after building tarvolix and salvage_campaign)
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/bench_support.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=$root/build/tarvolix
campaign=$root/build/salvage_campaign
need_built "$tool" "$campaign"
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }
images=${1:-1000}
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(101 202 303)
use_work_folder "${SALVAGE_RUNS_FOLDER:-}"

third=$(((images + 2) / 3))
pids=()
for seed in "${seeds[@]}"; do
  for from in 0 "$third" $((2 * third)); do
    to=$((from + third < images ? from + third : images))
    SALVAGE_CAMPAIGN_FROM=$from SALVAGE_CAMPAIGN_TIMES="$work/times-$seed-$from.txt" \
      "$campaign" "$tool" "$to" "$seed" "$work/work-$seed-$from" \
      >"$work/out-$seed-$from.txt" 2>"$work/err-$seed-$from.txt" &
    pids+=("$!")
  done
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

for seed in "${seeds[@]}"; do
  echo "== seed $seed: $images images"
  cat "$work"/err-"$seed"-*.txt | grep -v '^SLOW READING' || true
  python3 - "$work" "$seed" <<'EOF'
import glob, sys
work, seed = sys.argv[1], sys.argv[2]
counts = {}
for name in glob.glob(f"{work}/out-{seed}-*.txt"):
    for line in open(name):
        if line.startswith("counts: "):
            words = line.split()[1:]
            for key, value in zip(words[0::2], words[1::2]):
                if key == "peakKiB":
                    counts[key] = max(counts.get(key, 0), int(value))
                else:
                    counts[key] = counts.get(key, 0) + int(value)
rows = [line.split() for name in glob.glob(f"{work}/times-{seed}-*.txt") for line in open(name)]
def share(part, whole):
    return 100.0 * part / whole if whole else 100.0
def spread(values):
    values = sorted(values)
    if not values:
        return "none"
    within = sum(1 for value in values if value <= 3)
    return (f"median {values[len(values) // 2]:.2f}x, worst {values[-1]:.2f}x, "
            f"{within} of {len(values)} within 3x")
c = counts
print(f"images: {c['images']} ({c['plain']} whose damage met no Folder, Up or Start record, "
      f"{c['structural']} that met one)")
print(f"untouched files exact under their full path: {c['untouchedPlainExact']} of "
      f"{c['untouchedPlain']} ({share(c['untouchedPlainExact'], c['untouchedPlain']):.2f}%) [aim >= 99%]")
print(f"  in images whose damage met a folder record: {c['untouchedStructuralExact']} of "
      f"{c['untouchedStructural']} ({share(c['untouchedStructuralExact'], c['untouchedStructural']):.1f}%), "
      f"{c['foundElsewhere']} more exact under a found-at folder")
lost = {key[len('lostAfter_'):]: value for key, value in c.items() if key.startswith('lostAfter_')}
print("  untouched files lost, by damage: " + ", ".join(f"{k} {v}" for k, v in sorted(lost.items())))
print(f"untouched files written with wrong bytes: {c['untouchedWrong']} [aim 0]")
print(f"touched files: {c['touched']}; under their own name: {c['ownExact']} exact, "
      f"{c['ownWrongUnseen']} wrong where nothing showed the damage (status 0), "
      f"{c['ownWrongSeen']} wrong where it showed [aim 0]")
print(f"touched, recovered in part (a true prefix): {c['inPart']} ({share(c['inPart'], c['touched']):.1f}%), "
      f".damaged with a wrong byte: {c['inPartWrong']}, not recovered: {c['touchedLost']}")
print(f"status 0 / 1 / 2 / other: {c['status0']} / {c['status1']} / {c['status2']} / {c['statusOther']}")
print(f"undamaged images salvaged as --extract writes them: "
      f"{c['undamagedChecked'] - c['undamagedDiffer']} of {c['undamagedChecked']}")
print(f"peak memory of a salvage: {c['peakKiB'] / 1024:.1f} MiB [aim < 32 MiB]")
print("reading (in process, both given the image as a file gives it) against the load of the "
      "undamaged image: " + spread([float(r[2]) for r in rows]) + " [aim <= 3x]")
for kind in ("small", "large", "mixed", "deep"):
    print(f"  images of {kind} files: " + spread([float(r[2]) for r in rows if r[1] == kind]))
print("  against the load straight from memory: " + spread([float(r[3]) for r in rows]))
print("--salvage NEW.dat against -t (processes, best of three each): "
      + spread([float(r[5]) for r in rows]))
print("--salvage DIR against -t (processes; it writes every file): "
      + spread([float(r[4]) for r in rows]))
print("--salvage DIR against --extract of the undamaged image (every fourth image): "
      + spread([float(r[6]) for r in rows if float(r[6]) > 0]))
EOF
done
exit "$failed"
