#!/usr/bin/env bash
# Checks the installed package as a user meets it: its desktop entry and version record pass the
# desktop's validators, the program loads the package's own engine library, and on an X display
# with a window manager it starts with its title, its frame centred on the screen.
set -euo pipefail

desktop-file-validate /usr/share/applications/net.sifmark.Sifmark.desktop
appstreamcli validate --no-net /usr/share/metainfo/net.sifmark.Sifmark.metainfo.xml
# The program finds the engine library that the package installed, not one in a build folder.
regex_library=$(ldd /usr/bin/sifmark | awk '$1 == "libregex.so" { print $3 }')
dpkg -S "$(realpath "$regex_library")" | grep -q '^sifmark: '

# Run on the display of xvfb-run: a window manager, then the program.
starts_centred() {
  openbox >/dev/null 2>&1 &
  local manager=$!
  timeout 30 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do sleep 0.1; done'
  QT_QPA_PLATFORM=xcb /usr/bin/sifmark &
  local program=$!
  local window
  window=$(timeout 30 xdotool search --sync --name '^Sifmark  Ver: 1\.0\.1\.0621$' | head -n 1)
  # The frame is centred once the window manager has framed the window; allow it a few seconds.
  local screen_width screen_height placed=""
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  for _ in $(seq 50); do
    local left right top bottom x y width height
    IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p') || true
    read -r x y width height < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 }
      /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    placed="frame at $((x - ${left:-0})),$((y - ${top:-0})), $((width + ${left:-0} + ${right:-0}))x$((height + ${top:-0} + ${bottom:-0})) on ${screen_width}x$screen_height"
    if [[ -n ${top:-} ]] && ((x - left == (screen_width - width - left - right) / 2 &&
      y - top == (screen_height - height - top - bottom) / 2)); then
      break
    fi
    placed="not centred: $placed"
    sleep 0.1
  done
  echo "installed program: $placed"
  kill "$program"
  local status=0
  wait "$program" || status=$?
  kill "$manager"
  [[ $placed != "not centred"* ]] && ((status == 128 + 15)) # ended by that signal: it was still running
}
xvfb-run -a -s '-screen 0 1280x800x24' bash -c "set -euo pipefail; $(declare -f starts_centred); starts_centred"
