# Shared by the scripts that run the real editor: sourced, not run.

# A home, settings and caches of the run's own under $1, so that the run
# never reads or writes the user's, and snapshots into $1/shots every 0.5 s.
editor_isolate() {
  export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_CACHE_HOME="$1/cache"
  export XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export KELTO_SNAPSHOT="$1/shots" KELTO_SNAPSHOT_INTERVAL=0.5
}

# The width and the height of a PNG file, from its IHDR (bytes 16 to 23).
png_size() {
  local width height
  width=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  height=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  echo "$width $height"
}
