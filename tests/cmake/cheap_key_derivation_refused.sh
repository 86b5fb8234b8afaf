#!/bin/sh
# A build other than the sanitized test build that asks for cheap key derivations stops at
# configure time with the option's name in the message, before anything is built.
# Usage: cheap_key_derivation_refused.sh <cmake> <source root>
set -eu
cmake=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
check() {
  label=$1
  shift
  if "$cmake" -S "$source" -B "$work/$label" -G Ninja "$@" >"$work/$label.log" 2>&1; then
    echo "$label: configured although KV_CHEAP_KEY_DERIVATION=ON"
    status=1
  elif ! grep -q 'KV_CHEAP_KEY_DERIVATION is only for the sanitized test build' "$work/$label.log"; then
    echo "$label: failed without naming the option:"
    cat "$work/$label.log"
    status=1
  fi
}
check release -DCMAKE_BUILD_TYPE=Release -DKV_CHEAP_KEY_DERIVATION=ON
check unsanitized -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=OFF -DKV_CHEAP_KEY_DERIVATION=ON
exit $status
