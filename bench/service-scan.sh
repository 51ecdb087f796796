#!/bin/sh
# Times the scan of a large services directory the way a user meets it:
# "newsvane --list" over N info files (each "Service <i>.service" naming the
# shipped feed converter), from a temporary home without a settings file, so
# the command starts as a first start does and scans the whole directory.
# Beside it, the cost of just reading those files: cat over every info file,
# which opens, reads and closes each as the scan must at the least.
#
# A scan is linear when "--list" stays within a few times the reading cost at
# every size; a quadratic one grows four times for every doubling. At most
# 10,000 services are read, so the larger directories show what the scan does
# with the info files past that.
#
# Usage: bench/service-scan.sh [BUILD_DIR] (default build)
# Environment: COUNTS (the directory sizes, "12500 50000 100000"), RUNS (runs
# of each command, the best counts; 3).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
COUNTS="${COUNTS:-12500 50000 100000}"
RUNS="${RUNS:-3}"
[ -x "$BUILD/newsvane" ] || { echo "no program at $BUILD/newsvane" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/newsvane-scan.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
APP="$WORK/app"
mkdir -p "$APP/Services" "$WORK/home"
cp "$BUILD/newsvane" "$APP/newsvane"
cp "$BUILD/Services/rss.pl" "$APP/Services/rss.pl"

now() { date +%s%N; }

# The best of RUNS runs of a command, in seconds with three decimals.
best() {
	best_ns=""
	run=0
	while [ "$run" -lt "$RUNS" ]; do
		start=$(now)
		"$@" >/dev/null 2>&1 || true
		took=$(($(now) - start))
		if [ -z "$best_ns" ] || [ "$took" -lt "$best_ns" ]; then best_ns=$took; fi
		run=$((run + 1))
	done
	echo "$best_ns" | awk '{ printf "%.3f", $1 / 1e9 }'
}

list() {
	env -i PATH="$PATH" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" \
		XDG_DATA_HOME="$WORK/home/data" DISPLAY= "$APP/newsvane" --list
}

read_all() {
	find "$APP/Services" -maxdepth 1 -name '*.service' -exec cat {} + >/dev/null
}

# Adds info files until the directory holds $1 of them.
fill() {
	perl -e '
		my ($dir, $from, $to) = @ARGV;
		for my $i ($from .. $to - 1) {
			open my $f, ">", "$dir/Service $i.service" or die "$dir: $!";
			print $f "Service $i\nhttp://127.0.0.1/feed/$i\nrss.pl\n";
			close $f or die;
		}' "$APP/Services" "$2" "$1"
}

printf "%12s %12s %12s %8s\n" "info files" "read (s)" "--list (s)" "ratio"
have=0
for count in $COUNTS; do
	fill "$count" "$have"
	have=$count
	reading=$(best read_all)
	listing=$(best list)
	ratio=$(echo "$listing $reading" | awk '{ printf "%.1f", ($2 > 0 ? $1 / $2 : 0) }')
	printf "%12s %12s %12s %8s\n" "$count" "$reading" "$listing" "$ratio"
done
