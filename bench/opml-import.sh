#!/bin/sh
# Times "newsvane --import-opml" of an OPML file with N feed outlines (each
# "Feed <i>" at its own address), into an empty services directory from a
# temporary home without a settings file, and reports the time, the peak
# memory and how many info files the import wrote. Each import writes every
# info file it adds with an fsync of its own, so the time grows with the
# number of services added; an import adds at most 10,000 services.
#
# Usage: bench/opml-import.sh [BUILD_DIR] (default build)
# Environment: COUNTS (the numbers of outlines, "10000 100000").
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
COUNTS="${COUNTS:-10000 100000}"
[ -x "$BUILD/newsvane" ] || { echo "no program at $BUILD/newsvane" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/newsvane-opml.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
APP="$WORK/app"
mkdir -p "$APP" "$WORK/home"
cp "$BUILD/newsvane" "$APP/newsvane"

now() { date +%s%N; }

for count in $COUNTS; do
	rm -rf "${APP:?}/Services" "${WORK:?}/home"
	mkdir -p "$APP/Services" "$WORK/home"
	cp "$BUILD/Services/rss.pl" "$APP/Services/rss.pl"
	perl -e '
		my ($count) = @ARGV;
		print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><body>\n";
		print "<outline type=\"rss\" text=\"Feed $_\" xmlUrl=\"https://feeds.example/$_.xml\"/>\n"
			for 1 .. $count;
		print "</body></opml>\n";
	' "$count" >"$WORK/feeds.opml"
	start=$(now)
	env -i PATH="$PATH" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" \
		XDG_DATA_HOME="$WORK/home/data" DISPLAY= \
		/usr/bin/time -f "%M" -o "$WORK/peak" "$APP/newsvane" --import-opml "$WORK/feeds.opml" \
		>"$WORK/out" 2>"$WORK/err" || true
	took=$(($(now) - start))
	written=$(find "$APP/Services" -maxdepth 1 -name '*.service' | wc -l)
	printf '%7d outlines: %7.2f s, peak %6d KiB, %6d services written\n' "$count" \
		"$(echo "$took" | awk '{ print $1 / 1e9 }')" "$(tail -n 1 "$WORK/peak")" "$written"
	tail -n 2 "$WORK/out" | sed 's/^/    /'
	if [ -s "$WORK/err" ]; then sed 's/^/    err: /' "$WORK/err" | tail -n 2; fi
done
