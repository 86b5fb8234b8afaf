#!/bin/sh
# The digest written beside a compiled header is the same for two clones in different folders
# (so the compiler cache shares their compiled files), follows every change of a header it was
# made of, and is never left describing an older header: a failed compile leaves none.
# Usage: pch_digest_shared_between_clones.sh <path of kv_pch_launcher.sh> <C++ compiler>
set -eu
launcher=$1
compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# Makes the header of one clone as the build does: the donor's command line with absolute
# paths of the clone, run from its build folder. Prints the digest, or "none".
make_header() {
  clone=$1
  mkdir -p "$clone/build/pch"
  (cd "$clone/build" &&
    "$launcher" "$clone" "$clone/build" - "$compiler" -std=c++20 -I"$clone/include" \
      -Xclang -emit-pch -Xclang -include -Xclang "$clone/build/pch/header.hxx" -x c++-header \
      -MD -MT pch/header.hxx.pch -MF pch/header.hxx.pch.d -o pch/header.hxx.pch \
      -c "$clone/build/pch/header.hxx.cxx") >/dev/null 2>&1 || true
  if [ -f "$clone/build/pch/header.hxx.pch.sum" ]; then
    cat "$clone/build/pch/header.hxx.pch.sum"
  else
    echo none
  fi
}

for clone in "$work/one" "$work/two"; do
  mkdir -p "$clone/include" "$clone/build/pch"
  printf '#pragma once\ninline int answer() { return 42; }\n' >"$clone/include/answer.h"
  printf '#include <vector>\n#include "answer.h"\n' >"$clone/build/pch/header.hxx"
  printf '/* generated */\n' >"$clone/build/pch/header.hxx.cxx"
done

one=$(make_header "$work/one")
two=$(make_header "$work/two")
[ "$one" != none ] || fail "no digest was written"
[ "$one" = "$two" ] || fail "clones in other folders got different digests: $one / $two"
if cmp -s "$work/one/build/pch/header.hxx.pch" "$work/two/build/pch/header.hxx.pch"; then
  echo "note: the compiler wrote the same header bytes in both folders" >&2
fi

printf '#pragma once\ninline int answer() { return 43; }\n' >"$work/two/include/answer.h"
changed=$(make_header "$work/two")
[ "$changed" != none ] && [ "$changed" != "$one" ] ||
  fail "a changed header kept the digest: $changed"

printf 'this is not C++\n' >"$work/two/include/answer.h"
broken=$(make_header "$work/two")
[ "$broken" = none ] || fail "a failed compile left a digest: $broken"

echo "ok"
