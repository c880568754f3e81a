#!/usr/bin/env bash
# The program on the accessibility bus as a screen reader meets it (screen_reader.py): on a virtual
# display with a window manager, in a D-Bus session of its own that starts the accessibility bus,
# with Qt's accessibility on from the start.
# Usage: accessibility_bus.sh [PROGRAM]   (default: the installed /usr/bin/sifmark); the display's
# number is xvfb-run's choice, or XVFB_DISPLAY_NUMBER where that is set.
set -euo pipefail
program=${1:-/usr/bin/sifmark}
reader="$(cd "$(dirname "$0")" && pwd)/screen_reader.py"

meet_program() {
  openbox >/dev/null 2>&1 &
  local manager=$!
  timeout 30 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do sleep 0.1; done'
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" &
  local started=$!
  local status=0
  PYTHONIOENCODING=utf-8 timeout 120 "$reader" || status=$?
  kill "$started"
  wait "$started" || true
  kill "$manager"
  return "$status"
}
display=(-a)
[[ -n ${XVFB_DISPLAY_NUMBER:-} ]] && display=(-n "$XVFB_DISPLAY_NUMBER")
xvfb-run "${display[@]}" -s '-screen 0 1280x800x24' dbus-run-session -- \
  bash -c "set -euo pipefail; program='$program' reader='$reader'; $(declare -f meet_program); meet_program"
