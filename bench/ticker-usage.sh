#!/bin/sh
# CPU time and peak memory of the running ticker: starts build/newsvane under
# Xvfb (with openbox) from a temporary home and application directory whose
# "headlines.txt" holds 1,000 headlines and which has no services (so nothing
# is fetched), lets it start up and then run for the measured time, and
# reports the share of one core it used in each and its peak resident memory
# (VmHWM), and the X server's share over the measured time (what the
# program's presents cost it). WAYLAND=1 runs it on a headless sway instead,
# which the program then speaks to itself, and gives the compositor's share;
# sway refuses root, so as root the compositor and the program run as the
# user newsvane-test (made when missing, as the Wayland tests make it).
#
# The start-up takes in the first pass of the headlines through the band: each
# character is rendered once for each size a headline takes there, and the
# headlines' digits reach every size only after about half a minute. The
# running ticker is measured after it (WARMUP seconds from the launch).
#
#     bench/ticker-usage.sh [build-dir] [seconds]     (defaults: build, 60)
#     WARMUP=5 bench/ticker-usage.sh build 60         (a shorter start-up)
#     SIZE=3840x600 bench/ticker-usage.sh             (the ticker resized to that)
#     THREADS=1 bench/ticker-usage.sh                 (and each thread's share)
#     PERF=ticker.data bench/ticker-usage.sh          (perf record of the measured time)
#     FONTS=2000/3000 bench/ticker-usage.sh           (the settings file's StdFontSize and
#                                                      BigFontSize set to these before the run)
#     WAYLAND=1 bench/ticker-usage.sh build 60        (on headless sway; SIZE is not offered)
#     SCRIPTS=1 bench/ticker-usage.sh                 (the headlines in Latin, Chinese, Arabic
#                                                      and Devanagari in turn: the fallback
#                                                      faces' share of the peak memory)
#     STRACE=1 bench/ticker-usage.sh                  (the measured time under strace -f -c
#                                                      instead: system calls per frame; the
#                                                      CPU figures of such a run mean nothing)
set -eu
BUILD=${1:-build}
SECONDS_MEASURED=${2:-60}
WARMUP=${WARMUP:-40}
SIZE=${SIZE:-}
cd "$(dirname "$0")/.."
[ -x "$BUILD/newsvane" ] || { echo "ticker-usage: no $BUILD/newsvane" >&2; exit 1; }

. bench/xvfb-session.sh

mkdir -p "$work/home/.config" "$work/app/Services"
cp "$BUILD/newsvane" "$work/app/newsvane"
# Headline i in its script: Latin only, or with SCRIPTS the four in turn.
headline() {
	case "${SCRIPTS:+$(($1 % 4))}" in
	1) printf '第%d号新闻：北京今天下雨，气温骤降十度' "$1" ;;
	2) printf 'الخبر رقم %d: أمطار غزيرة في القاهرة وانخفاض درجات الحرارة' "$1" ;;
	3) printf 'समाचार संख्या %d: दिल्ली में भारी बारिश से यातायात प्रभावित' "$1" ;;
	*) printf 'Headline number %d about the events of the day' "$1" ;;
	esac
}
i=0
while [ "$i" -lt 1000 ]; do
	printf 'Example News~2001-03-11~%s~https://news.example/%d\r\n' "$(headline "$i")" "$i"
	i=$((i + 1))
done >"$work/app/Services/headlines.txt"
HOME="$work/home"
XDG_CONFIG_HOME="$work/home/.config"
export HOME XDG_CONFIG_HOME

screen=1280x800
[ -n "$SIZE" ] && screen=4000x1200

# The headless sway of WAYLAND=1, as its user, its socket in a runtime
# directory of that user's own under $work; the pid it is given is sway's
# (setsid, setpriv and env each exec the next), which end_session ends as
# it does the X server's.
run_as=""
start_sway() {
	if [ "$(id -u)" = 0 ]; then
		id newsvane-test >/dev/null 2>&1 || useradd --system --no-create-home newsvane-test
		run_as="setpriv --reuid=$(id -u newsvane-test) --regid=$(id -g newsvane-test) --clear-groups --"
	fi
	runtime="$work/runtime"
	mkdir -m 0700 "$runtime"
	printf 'output HEADLESS-1 resolution %s\n' "$1" >"$work/sway.conf"
	chmod 0755 "$work"
	[ -n "$run_as" ] && chown -R newsvane-test: "$work"
	# shellcheck disable=SC2086
	setsid $run_as env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
		WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
		WLR_HEADLESS_OUTPUTS=1 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
	xvfb_pid=$!
	n=0
	while [ ! -S "$runtime/wayland-1" ] && [ "$n" -lt 100 ]; do
		n=$((n + 1))
		sleep 0.1
	done
	[ -S "$runtime/wayland-1" ] || { echo "ticker-usage: sway did not start" >&2; cat "$work/sway.log" >&2; exit 1; }
	sleep 1
}

# Starts the program in the background, on the session's display; app_pid
# is its pid.
start_program() {
	if [ -n "${WAYLAND:-}" ]; then
		[ -n "$run_as" ] && chown -R newsvane-test: "$work/home" "$work/app"
		# shellcheck disable=SC2086
		$run_as env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_RUNTIME_DIR="$runtime" \
			WAYLAND_DISPLAY=wayland-1 DISPLAY= NEWSVANE_DISPLAY=wayland "$work/app/newsvane" >"$1" 2>&1 &
	else
		"$work/app/newsvane" >"$1" 2>&1 &
	fi
	app_pid=$!
}

if [ -n "${WAYLAND:-}" ]; then
	[ -z "$SIZE" ] || { echo "ticker-usage: SIZE is not offered with WAYLAND" >&2; exit 1; }
	start_sway "$screen"
	server_name="the compositor (headless sway)"
else
	start_xvfb "$screen"
	server_name="X server (Xvfb)"
fi

# Closes the ticker as a user would (on Wayland as the session's end does)
# and waits for the program to end.
close_ticker() {
	if [ -n "${WAYLAND:-}" ]; then
		kill -TERM "$app_pid" 2>/dev/null || true
	else
		wmctrl -c Newsvane 2>/dev/null || true
	fi
	n=0
	while kill -0 "$app_pid" 2>/dev/null && [ "$n" -lt 100 ]; do
		n=$((n + 1))
		sleep 0.1
	done
	kill "$app_pid" 2>/dev/null || true
	wait "$app_pid" 2>/dev/null || true
}

# A first start saves the settings, so that the measured run is a normal one
# without the Options window.
start_program "$work/first.log"
sleep 3
close_ticker
[ -s "$XDG_CONFIG_HOME/Newsvane.settings" ] || { echo "ticker-usage: no settings written" >&2; exit 1; }

# The font sizes written into the saved file as a hand edit or another tool
# would: each int32 field's value follows its name and its length (4).
if [ -n "${FONTS:-}" ]; then
	STD_SIZE=${FONTS%/*} BIG_SIZE=${FONTS#*/} perl -0777 -pi -e '
		for my $field (["StdFontSize", $ENV{STD_SIZE}], ["BigFontSize", $ENV{BIG_SIZE}]) {
			my ($name, $size) = @$field;
			s/(\Q$name\E\x04\x00\x00\x00).{4}/$1 . pack("l<", $size)/se
				or die "ticker-usage: no $name in the settings file\n";
		}' "$XDG_CONFIG_HOME/Newsvane.settings"
fi

# Run time in nanoseconds summed over the program's threads, from the
# scheduler's own accounting: the tick-sampled user and system times in
# /proc/PID/stat are too coarse for a program that runs a fraction of a
# millisecond per frame.
ticks() { cat /proc/"$app_pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }
server_ticks() { cat /proc/"$xvfb_pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }
hz=1000000000
# Each thread's id, name and run time, for THREADS=1.
thread_ticks() {
	for task in /proc/"$app_pid"/task/*; do
		printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" "$(awk '{ print $1 }' "$task/schedstat")"
	done 2>/dev/null
}

start_program "$work/run.log"
if [ -n "$SIZE" ]; then
	sleep 2
	wmctrl -r Newsvane -e "0,0,0,${SIZE%x*},${SIZE#*x}"
fi
sleep "$WARMUP"
start=$(ticks)
server_start=$(server_ticks)
thread_ticks >"$work/threads.start"
perf_pid=""
if [ -n "${STRACE:-}" ]; then
	strace -f -c -o "$work/strace" -p "$app_pid" 2>"$work/strace.log" &
	perf_pid=$!
elif [ -n "${PERF:-}" ]; then
	perf record -o "$PERF" -F 20000 -g -p "$app_pid" >"$work/perf.log" 2>&1 &
	perf_pid=$!
fi
sleep "$SECONDS_MEASURED"
if [ -n "$perf_pid" ]; then
	kill -INT "$perf_pid"
	wait "$perf_pid" || true
fi
end=$(ticks)
server_end=$(server_ticks)
thread_ticks >"$work/threads.end"
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$app_pid/status")
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status")
if [ -n "${WAYLAND:-}" ]; then
	geometry="390 150 "
else
	geometry=$(xwininfo -name Newsvane 2>/dev/null | awk '/Width|Height/ { printf "%s ", $2 }')
fi
close_ticker
app_pid=""

awk -v s="$start" -v e="$end" -v hz="$hz" -v t="$SECONDS_MEASURED" -v hwm="$hwm" -v rss="$rss" \
	-v geometry="$geometry" -v w="$WARMUP" -v ss="$server_start" -v se="$server_end" \
	-v server_name="$server_name" 'BEGIN {
	printf "start-up, the first %d s from the launch: CPU %.3f s = %.3f%% of one core\n",
		w, s / hz, 100 * s / hz / w
	cpu = (e - s) / hz
	printf "ticker (%s) with 1000 headlines over %d s: CPU %.3f s = %.3f%% of one core; peak memory %.1f MB (now %.1f MB)\n",
		geometry, t, cpu, 100 * cpu / t, hwm / 1024, rss / 1024
	server = (se - ss) / hz
	printf "%s meanwhile: CPU %.3f s = %.3f%% of one core\n", server_name, server, 100 * server / t
}'
if [ -n "${STRACE:-}" ]; then
	# A frame every 70 ms: the calls of each kind per frame.
	frames=$(awk -v t="$SECONDS_MEASURED" 'BEGIN { print t / 0.07 }')
	echo "system calls over the measured time (strace -f -c), per frame of 70 ms:"
	awk -v f="$frames" '$1 ~ /^[0-9.]+$/ && NF >= 5 { printf "  %-20s %10d %8.2f/frame\n", $NF, $4, $4 / f }' \
		"$work/strace"
fi
if [ -n "${THREADS:-}" ]; then
	awk -v hz="$hz" -v t="$SECONDS_MEASURED" 'NR == FNR { begun[$1] = $3; next }
		{ printf "  thread %s (%s): %.3f%% of one core\n", $1, $2, 100 * ($3 - begun[$1]) / hz / t }' \
		"$work/threads.start" "$work/threads.end"
fi
