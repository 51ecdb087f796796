# shellcheck shell=sh
# Sourced by the benchmark scripts. Makes $work, a temporary folder, and
# the clean-up at the script's end, which ends the processes of the session
# (the X server, its window manager and $app_pid if the script sets it) and
# removes $work. start_xvfb WxH starts a private Xvfb of that screen with
# openbox, logging into $work, and sets DISPLAY, xvfb_pid and wm_pid.
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
end_session() {
	for pid in $app_pid $wm_pid $xvfb_pid; do
		kill "$pid" 2>/dev/null || true
	done
	rm -rf "$work"
}
trap end_session EXIT INT TERM

start_xvfb() {
	Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
	xvfb_pid=$!
	while [ ! -s "$work/display" ]; do sleep 0.1; done
	DISPLAY=":$(cat "$work/display")"
	export DISPLAY
	openbox >"$work/openbox.log" 2>&1 &
	wm_pid=$!
	sleep 1
}
