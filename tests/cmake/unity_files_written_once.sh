#!/bin/sh
# A second configure with nothing changed writes no batch file again (a rewritten file is
# compiled again and its library relinked at every start of the program), and every source of
# a library lands in exactly one batch, also when a folder batches some of its sources itself
# before kv_library's deferred call takes the rest. A library with a batch size of its own
# (UNITY_BATCH) puts no more of its sources into one batch.
# Usage: unity_files_written_once.sh <cmake> <path of KvTargets.cmake>
set -eu
cmake=$1
targets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/lib" "$work/src/small"
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(unity_check CXX)
set(KV_PCH OFF)
include("$targets")
add_subdirectory(lib)
add_subdirectory(small)
CMAKE
printf 'kv_library(small_lib UNITY_BATCH 2)\n' >"$work/src/small/CMakeLists.txt"
for name in One Two Three Four Five; do
  printf 'int Small%sValue() { return 1; }\n' "$name" >"$work/src/small/Small$name.cpp"
done
cat >"$work/src/lib/CMakeLists.txt" <<'CMAKE'
kv_library(unity_lib)
file(GLOB rules CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Rule*.cpp")
list(SORT rules)
list(LENGTH rules count)
kv_unity_sources(unity_lib ${count} ${rules})
CMAKE
for name in Alpha Beta Gamma RuleOne RuleTwo RuleThree; do
  printf 'int %sValue() { return 1; }\n' "$name" >"$work/src/lib/$name.cpp"
done

"$cmake" -S "$work/src" -B "$work/build" >"$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
unity="$work/build/lib/unity_lib_unity"
before=$(cd "$unity" && for f in *.cpp; do printf '%s %s\n' "$f" "$(stat -c %y "$f")"; done)
"$cmake" -S "$work/src" -B "$work/build" >"$work/second.log" 2>&1 || { cat "$work/second.log"; exit 1; }
after=$(cd "$unity" && for f in *.cpp; do printf '%s %s\n' "$f" "$(stat -c %y "$f")"; done)
status=0
if [ "$before" != "$after" ]; then
  echo "batch files written again by a configure with nothing changed:"
  printf 'before:\n%s\nafter:\n%s\n' "$before" "$after"
  status=1
fi
# The batches the library compiles: the ones its build files name.
listed=$(grep -ho 'unity_lib_unity/unity_lib_[0-9]*\.cpp' -r "$work/build" --include='*.make' \
           --include='build.ninja' --include='*.txt' | sort -u | sed 's|.*/||')
for name in Alpha Beta Gamma RuleOne RuleTwo RuleThree; do
  found=0
  for f in $listed; do
    found=$((found + $(grep -c "lib/$name\.cpp\"" "$unity/$f" || true)))
  done
  if [ "$found" -ne 1 ]; then
    echo "$name.cpp is in $found compiled batches"
    status=1
  fi
done
# The sources the folder batched itself stay together.
rules=$(grep -l 'RuleOne' "$unity"/*.cpp)
for name in RuleTwo RuleThree; do
  grep -q "$name" "$rules" || { echo "$name is not batched with RuleOne"; status=1; }
done
# Five sources in batches of at most two: three batches, each source in one.
small="$work/build/small/small_lib_unity"
batches=$(ls "$small" | wc -l)
[ "$batches" -eq 3 ] || { echo "small_lib: $batches batches instead of 3"; status=1; }
for f in "$small"/*.cpp; do
  [ "$(grep -c '#include' "$f")" -le 2 ] || { echo "small_lib: $(basename "$f") holds more than 2"; status=1; }
done
[ "$(cat "$small"/*.cpp | grep -c '#include')" -eq 5 ] || { echo "small_lib: not every source batched once"; status=1; }
exit $status
