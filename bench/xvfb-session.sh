# Sourced by the benchmark scripts: start_xvfb WxH starts a private Xvfb
# of that screen with openbox, logging into $work, and sets DISPLAY,
# xvfb_pid and wm_pid (the caller's clean-up ends them).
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
