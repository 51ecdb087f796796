#!/bin/sh
# The ticker's frame CPU after its 70 ms sleep, two builds side by side:
# runs the AfterSleep benchmarks of each build's TickerFrameBench in turn,
# ROUNDS times, so that both meet the same state of the machine, and prints
# each build's median per benchmark and the ratio of the two. A frame after a
# sleep meets cold caches, and how cold depends on what the machine did
# meanwhile: single runs differ by a third, the medians of turns do not.
#
# Uses the X server of $DISPLAY, or a private Xvfb (with openbox) when none
# is set; NEWSVANE_BACKEND=headless measures without a display.
#
#     bench/frame-compare.sh BEFORE-BUILD AFTER-BUILD [rounds]   (default 5)
#     FILTER=Chinese bench/frame-compare.sh build-old build 3
set -eu
BEFORE=${1:?before build directory}
AFTER=${2:?after build directory}
ROUNDS=${3:-5}
FILTER=${FILTER:-^FrameBenchmarkAfterSleep}
for build in "$BEFORE" "$AFTER"; do
	[ -x "$build/bench/TickerFrameBench" ] || {
		echo "frame-compare: no $build/bench/TickerFrameBench" >&2
		exit 1
	}
done

# shellcheck source=bench/xvfb-session.sh
. "$(dirname "$0")/xvfb-session.sh"
if [ -z "${DISPLAY:-}" ] && [ "${NEWSVANE_BACKEND:-}" != headless ]; then
	start_xvfb 2560x1200
fi

round=1
while [ "$round" -le "$ROUNDS" ]; do
	for side in before after; do
		if [ "$side" = before ]; then build=$BEFORE; else build=$AFTER; fi
		# name,iterations,real_time,...: the manual time is the real_time column.
		"$build/bench/TickerFrameBench" --benchmark_filter="$FILTER" --benchmark_format=csv \
			2>/dev/null | awk -F, -v side="$side" '$1 ~ /^"/ { gsub(/"/, "", $1); print side, $1, $3 }' \
			>>"$work/times"
	done
	round=$((round + 1))
done

# The median of each side and benchmark, and after / before.
sort -k2,2 -k1,1 -k3,3n "$work/times" | awk '
	function flush() {
		if (count == 0) return
		m = (count % 2) ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
		median[key] = m
		count = 0
	}
	{
		k = $1 " " $2
		if (k != key) { flush(); key = k }
		v[++count] = $3
		names[$2] = 1
	}
	END {
		flush()
		printf "%-72s %10s %10s %7s\n", "benchmark (median of turns, us)", "before", "after", "ratio"
		for (name in names) {
			b = median["before " name]; a = median["after " name]
			printf "%-72s %10.1f %10.1f %7.2f\n", name, b, a, (b > 0 ? a / b : 0)
		}
	}'
