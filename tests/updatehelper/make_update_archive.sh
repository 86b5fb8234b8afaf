#!/bin/bash
# An update archive and its signed offer for the helper's tests:
#   make_update_archive.sh TREE KEY ARCHIVE
# packs TREE as ARCHIVE (.tar.gz) and writes ARCHIVE.payload (the offer as an XML property list
# with "sha256", "size" and "archiveName") and ARCHIVE.signature (its raw Ed25519 signature).
# With KEY "-" only the offer is written for an archive that already exists.
set -euo pipefail
tree=$1 key=$2 archive=$3
if [ -n "$tree" ]; then tar -czf "$archive" -C "$tree" .; fi
/usr/bin/python3 -c 'import hashlib, os, plistlib, sys
a = sys.argv[1]
data = open(a, "rb").read()
offer = {"new_version_available": True, "sha256": hashlib.sha256(data).hexdigest(),
         "size": len(data), "archiveName": os.path.basename(a)}
open(a + ".payload", "wb").write(plistlib.dumps(offer, fmt=plistlib.FMT_XML))' "$archive"
if [ "$key" != "-" ]; then
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$archive.payload" -out "$archive.signature"
fi
