#!/usr/bin/env bash
# scripts/kelto brings the program up to date and runs it: its standard output
# must be the program's alone and its exit code the program's.
#   scripts-kelto.sh <repository root> <expected version>
set -euo pipefail
script="$1/scripts/kelto"
expected=$2

output=$("$script" --version 2>/dev/null)
if [[ $output != "$expected" ]]; then
  echo "scripts/kelto --version printed '$output' instead of '$expected'" >&2
  exit 1
fi

code=0
output=$("$script" --no-such-option 2>/dev/null) || code=$?
if [[ $code != 64 || -n $output ]]; then
  echo "scripts/kelto --no-such-option exited $code with '$output' on standard output" >&2
  exit 1
fi
