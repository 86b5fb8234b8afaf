#!/bin/sh
# The oracle readings of the fixtures must still be the committed JSON files (run from the source
# root). Exits 77 (skipped) where onsgmls, the OFX DTDs or ofxparse are missing.
set -e
here="$(dirname "$0")"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$here/ofx_oracle.py" "$here/../fixtures" "$out" || exit $?
for f in "$out"/*.json; do
  if ! cmp -s "$f" "$here/../fixtures/$(basename "$f")"; then
    echo "oracle reading differs from the committed file: $(basename "$f")"
    diff -u "$here/../fixtures/$(basename "$f")" "$f" | head -40
    exit 1
  fi
done
echo "oracle readings match"
