# Sourced by scripts/test and scripts/kelto: where the repository is, and how a
# build folder is configured and brought up to date. Nothing here writes to
# standard output, which stays the caller's own.

kelto_root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)

# Compile results are shared between clones of the repository on one machine.
export CCACHE_BASEDIR="$kelto_root" CCACHE_NOHASHDIR=true

# kelto_locked BUILD COMMAND...: runs the command holding the build folder's
# lock. Two runs at once (renders started in parallel, tests beside a render)
# would otherwise drive one ninja state together and corrupt it.
kelto_locked() {
  local build=$1
  shift
  mkdir -p "$build"
  flock --close "$build/.kelto-build.lock" "$@"
}

# kelto_configure BUILD [CMAKE OPTIONS...]: installs the packages that are
# missing, then configures the build folder.
kelto_configure() {
  local build=$1
  shift
  "$kelto_root/scripts/setup" >&2
  kelto_locked "$build" cmake -S "$kelto_root" -B "$build" -G Ninja "$@" >/dev/null
}

# kelto_build BUILD [TARGET...]: brings the targets (all when none is named) up
# to date; progress goes to standard error, and a build with nothing to do
# says nothing.
kelto_build() {
  local build=$1
  shift
  local targets=()
  if (($# > 0)); then
    targets=(--target "$@")
  fi
  kelto_locked "$build" cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" 2>&1 |
    sed -e '/Re-checking globbed directories/d' -e '/^ninja: no work to do\.$/d' >&2
}
