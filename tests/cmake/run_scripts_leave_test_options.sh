#!/bin/sh
# scripts/run and scripts/install, given the folder of a sanitized test build with cheap key
# derivations (KV_BUILD_DIR), configure it without either: the program they build writes real
# databases and carries no sanitizers.
# The scripts' cmake is a stand-in that records how it is called: a -D on cmake's command line
# overrides what the cache holds, so the recorded configure line is what the build gets, and no
# whole configure (tens of seconds each) is needed to know it.
# Usage: run_scripts_leave_test_options.sh <cmake> <source root>
set -eu
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A checkout of its own whose scripts/setup does nothing (the real one installs packages).
root="$work/root"
mkdir -p "$root/scripts" "$work/bin"
cp "$source/scripts/run" "$source/scripts/install" "$root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/setup"
printf '%s\n' '#!/bin/sh' 'case "$1" in --build|--install) exit 0 ;; esac' \
  'printf "%s\n" "$*" >>"$KV_CMAKE_CALLS"' >"$work/bin/cmake"
chmod +x "$root/scripts/setup" "$work/bin/cmake"

status=0
check() {
  script=$1
  build="$work/$script"
  calls="$work/$script.calls"
  : >"$calls"
  mkdir -p "$build/src/app"
  # What the test build's cache holds, in a folder configured once already.
  printf '%s\n' 'CMAKE_BUILD_TYPE:STRING=Debug' 'KV_SANITIZE:BOOL=ON' \
    'KV_CHEAP_KEY_DERIVATION:BOOL=ON' 'KV_BUILD_TESTS:BOOL=ON' >"$build/CMakeCache.txt"
  : >"$build/build.ninja"
  # The program scripts/run starts once it is built.
  printf '#!/bin/sh\nexit 0\n' >"$build/src/app/kavaro"
  chmod +x "$build/src/app/kavaro"
  if ! PATH="$work/bin:$PATH" KV_BUILD_DIR="$build" HOME="$work/home" KV_CMAKE_CALLS="$calls" \
       "$root/scripts/$script" "$work/prefix" >"$work/$script.log" 2>&1; then
    echo "$script failed:"
    cat "$work/$script.log"
    status=1
    return
  fi
  configure=$(grep -e ' -B ' "$calls" || true)
  if [ -z "$configure" ]; then
    echo "$script: the test build's folder was not configured again"
    status=1
    return
  fi
  for option in KV_SANITIZE KV_CHEAP_KEY_DERIVATION KV_BUILD_TESTS; do
    if ! printf '%s\n' "$configure" | grep -q -e "-D$option=OFF"; then
      echo "$script: $option is not switched off: $configure"
      status=1
    fi
  done
  if ! printf '%s\n' "$configure" | grep -q -e '-DCMAKE_BUILD_TYPE=Release'; then
    echo "$script: not configured optimised: $configure"
    status=1
  fi
}
check run
check install
exit $status
