#!/bin/sh
# scripts/run and scripts/install, given the folder of a sanitized test build with cheap key
# derivations (KV_BUILD_DIR), configure it without either: the program they build writes real
# databases and carries no sanitizers.
# Usage: run_scripts_leave_test_options.sh <cmake> <source root>
set -eu
# By its full path: the stand-in below comes first in PATH.
cmake=$(command -v "$1")
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A checkout of its own whose scripts/setup does nothing (the real one installs packages), and a
# cmake that configures for real but neither builds nor installs.
root="$work/root"
mkdir -p "$root/scripts" "$work/bin"
for entry in "$source"/*; do
  name=$(basename "$entry")
  [ "$name" = scripts ] || [ "$name" = build ] || ln -s "$entry" "$root/$name"
done
cp "$source/scripts/run" "$source/scripts/install" "$root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/setup"
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
case "\$1" in --build|--install) exit 0 ;; esac
exec "$cmake" "\$@"
EOF
chmod +x "$root/scripts/setup" "$work/bin/cmake"

status=0
check() {
  script=$1
  build="$work/$script"
  mkdir -p "$build/src/app"
  # What the test build's cache holds.
  printf '%s\n' 'CMAKE_BUILD_TYPE:STRING=Debug' 'KV_SANITIZE:BOOL=ON' \
    'KV_CHEAP_KEY_DERIVATION:BOOL=ON' 'KV_BUILD_TESTS:BOOL=ON' >"$build/CMakeCache.txt"
  # The program scripts/run starts once it is built.
  printf '#!/bin/sh\nexit 0\n' >"$build/src/app/kavaro"
  chmod +x "$build/src/app/kavaro"
  if ! PATH="$work/bin:$PATH" KV_BUILD_DIR="$build" HOME="$work/home" \
       "$root/scripts/$script" "$work/prefix" >"$work/$script.log" 2>&1; then
    echo "$script failed:"
    cat "$work/$script.log"
    status=1
    return
  fi
  for option in KV_SANITIZE KV_CHEAP_KEY_DERIVATION; do
    if ! grep -q "^$option:BOOL=OFF\$" "$build/CMakeCache.txt"; then
      echo "$script: $(grep "^$option:" "$build/CMakeCache.txt" || echo "$option unset") in the cache"
      status=1
    fi
  done
  if grep -q -- '-fsanitize' "$build/build.ninja"; then
    echo "$script: the program would be built with the sanitizers"
    status=1
  fi
}
check run
check install
exit $status
