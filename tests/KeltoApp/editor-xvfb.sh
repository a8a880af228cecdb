#!/usr/bin/env bash
# The editor on a real X server: launched on a copy of a package with
# snapshots on, it must list the package's window in windows.txt and picture
# that window at the window's own size.
#   editor-xvfb.sh <kelto-editor> <package>   (run under xvfb-run -a)
set -euo pipefail

editor=$1
package=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/editor-run.bash"
editor_isolate "$work"
cp -r "$package" "$work/Sample.kelto"
export QT_QPA_PLATFORM=xcb

"$editor" "$work/Sample.kelto" &
pid=$!

# A guard only, ten minutes of looks that no load of the machine reaches: a
# working editor writes its first snapshot within a second.
project_line=""
for _ in $(seq 1 6000); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "kelto-editor exited before its first snapshot" >&2
    exit 1
  fi
  if [[ -f "$work/shots/windows.txt" ]] && compgen -G "$work/shots/0-project:*.png" >/dev/null; then
    project_line=$(grep -m1 '^project:' "$work/shots/windows.txt" || true)
    [[ -n "$project_line" ]] && break
  fi
  sleep 0.1
done
if [[ -z "$project_line" ]]; then
  echo "no project window in windows.txt" >&2
  cat "$work/shots/windows.txt" >&2 2>/dev/null || true
  exit 1
fi

real=$(readlink -f "$work/Sample.kelto")
expected="project:$real visible=true frame=("
if [[ "$project_line" != "$expected"* ]]; then
  echo "unexpected project line: $project_line" >&2
  exit 1
fi
if [[ "$project_line" != *" title=Tidy — Sample.kelto" ]]; then
  echo "unexpected title: $project_line" >&2
  exit 1
fi
tail -n 2 "$work/shots/windows.txt" | grep -qx 'updates-menu=disabled can-check=false'

# The frame's width and height against the PNG's own.
frame=${project_line#*frame=(}
frame=${frame%%)*}
IFS=', ' read -r _ _ width height <<<"$frame"
image=$(compgen -G "$work/shots/0-project:*.png" | head -n 1)
read -r png_width png_height <<<"$(png_size "$image")"
if [[ "$png_width.0" != "$width" || "$png_height.0" != "$height" ]]; then
  echo "window picture is ${png_width}x${png_height}, the window ${width}x${height}" >&2
  exit 1
fi
echo "ok: $project_line"
