#!/bin/sh
# The floor under a ticker frame on this machine, and what it costs the X
# server: runs each FrameFloorBench benchmark on its own under a private
# Xvfb (with openbox) and prints our thread's CPU per frame after the 70 ms
# sleep beside the server's CPU per frame and its share of one core over the
# run, and our own share over the run (the sleeps' entries and wake-ups
# included). Compare with TickerFrameBench's AfterSleep figures and with the
# shares in bench/ticker-usage.sh.
#
#     bench/frame-floor.sh [build-dir]      (default: build)
#     FILTER=390 bench/frame-floor.sh       (only the benchmarks it matches)
set -eu
BUILD=${1:-build}
BENCH="$BUILD/bench/FrameFloorBench"
[ -x "$BENCH" ] || { echo "frame-floor: no $BENCH" >&2; exit 1; }

# shellcheck source=bench/xvfb-session.sh
. "$(dirname "$0")/xvfb-session.sh"
start_xvfb 2560x1200

# The scheduler's own run time of the server, in nanoseconds.
server_ns() { cat /proc/"$xvfb_pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }

printf '%-90s %9s %9s %13s %9s\n' benchmark "us/frame" "share %" "server us/fr" "server %"
"$BENCH" --benchmark_list_tests --benchmark_filter="${FILTER:-.}" 2>/dev/null | while read -r name; do
	before=$(server_ns)
	start=$(date +%s%N)
	"$BENCH" --benchmark_filter="^${name}\$" --benchmark_format=csv 2>/dev/null |
		awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /share_%/) share = i }
			$1 ~ /^"/ { print $3, $share }' >"$work/time"
	end=$(date +%s%N)
	after=$(server_ns)
	read -r time share <"$work/time"
	awk -v name="$name" -v t="$time" -v p="$share" -v s=$((after - before)) -v w=$((end - start)) \
		'BEGIN { printf "%-90s %9.1f %8.3f%% %13.1f %8.3f%%\n", name, t, p, s / 300 / 1000, 100 * s / w }'
done
