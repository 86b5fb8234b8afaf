#!/bin/sh
# Compiler launcher of the precompiled-header donors:
#   kv_pch_launcher.sh <source dir> <build dir> <compiler cache or "-"> <compiler> <arguments...>
# A precompiled header names the folders it was made in, so its bytes differ from one clone to
# the next, and the compiler cache, which hashes the header into every user's key, would miss on
# every file of a fresh clone. Beside the header this writes "<header>.sum": a digest of what
# the header is made of (the command with the clone's folders taken out, and the contents of
# every file it read). With CCACHE_PCH_EXTSUM set, the cache hashes that digest instead, so a
# clone elsewhere hits where the header's contents are the same.
set -eu
source_dir=$1 build_dir=$2 launcher=$3
shift 3

out="" depfile="" previous=""
for arg in "$@"; do
  case "$previous" in
    -o) out=$arg ;;
    -MF) depfile=$arg ;;
  esac
  previous=$arg
done

case "$out" in
  *.pch) ;;
  *) if [ "$launcher" = "-" ]; then exec "$@"; else exec "$launcher" "$@"; fi ;;
esac

# A digest left from an earlier header must never describe a new one: it goes first, and a new
# one is written only after the header is complete.
rm -f "$out.sum"
if [ "$launcher" = "-" ]; then "$@"; else "$launcher" "$@"; fi

[ -n "$depfile" ] && [ -f "$depfile" ] || exit 0
files=$(sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | sed '/^$/d')
# An unreadable name (one with a space, say) leaves no digest: the cache then hashes the header
# itself, which is always right, only not shared between clones.
for file in $files; do
  [ -f "$file" ] || exit 0
done
relative() { sed -e "s#$build_dir#<build>#g" -e "s#$source_dir#<source>#g"; }
digest=$(
  {
    printf '%s\n' "$*" | relative
    # shellcheck disable=SC2086 # one name a word, checked above
    sha256sum $files | relative
  } | sha256sum
)
printf '%s\n' "${digest%% *}" >"$out.sum.part"
mv -f "$out.sum.part" "$out.sum"
