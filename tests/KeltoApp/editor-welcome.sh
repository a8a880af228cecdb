#!/usr/bin/env bash
# The editor started with nothing to open, offscreen: on a first launch it
# must show the welcome window, list it in windows.txt and picture it at the
# window's fixed size.
#   editor-welcome.sh <kelto-editor>
set -euo pipefail

editor=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/editor-run.bash"
editor_isolate "$work"
export QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME=

# An empty PATH keeps the agent panel's probe from finding a real claude.
PATH="$work/empty" "$editor" &
pid=$!

# A guard only, ten minutes of looks that no load of the machine reaches: a
# working editor writes its first snapshot within a second.
line=""
for _ in $(seq 1 6000); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "kelto-editor exited before its first snapshot" >&2
    exit 1
  fi
  if [[ -f "$work/shots/windows.txt" && -f "$work/shots/0-welcome.png" ]]; then
    line=$(grep -m1 '^welcome ' "$work/shots/windows.txt" || true)
    [[ -n "$line" ]] && break
  fi
  sleep 0.1
done
if [[ "$line" != "welcome visible=true frame=("*" title=Welcome to Kelto" ]]; then
  echo "no welcome window in windows.txt: $line" >&2
  cat "$work/shots/windows.txt" >&2 2>/dev/null || true
  exit 1
fi

# The window's fixed size: 380 + 1 + 300 wide, at least 460 high below
# its menu bar. The offscreen platform draws no frame, so the picture is the
# window itself.
image="$work/shots/0-welcome.png"
read -r png_width png_height <<<"$(png_size "$image")"
if [[ "$png_width" != 681 || "$png_height" -lt 460 ]]; then
  echo "welcome picture is ${png_width}x${png_height}, not 681 wide and at least 460 high" >&2
  exit 1
fi
if [[ -n "${KELTO_KEEP_WELCOME_SNAPSHOT:-}" ]]; then
  cp "$image" "$KELTO_KEEP_WELCOME_SNAPSHOT"
fi
echo "ok: $line"
