#!/bin/bash
# Signed campaign replies for the tests, made with openssl's Ed25519:
#   make_campaign.sh key DIR                  DIR/key.pem and DIR/public.b64 (the raw 32-byte
#                                             public key, base64)
#   make_campaign.sh sign KEY PAYLOAD OUT     OUT: the reply property list {"payload": <the
#                                             PAYLOAD file's bytes>, "signature": <its signature>}
#   make_campaign.sh unsigned PAYLOAD OUT     OUT: the same without a signature
set -euo pipefail

case "${1:-}" in
  key)
    mkdir -p "$2"
    openssl genpkey -algorithm ed25519 -out "$2/key.pem" 2>/dev/null
    openssl pkey -in "$2/key.pem" -pubout -outform DER | tail -c 32 | base64 > "$2/public.b64"
    ;;
  sign)
    signature=$(mktemp)
    trap 'rm -f "$signature"' EXIT
    openssl pkeyutl -sign -rawin -inkey "$2" -in "$3" -out "$signature"
    /usr/bin/python3 -c 'import plistlib, sys
payload = open(sys.argv[1], "rb").read()
signature = open(sys.argv[2], "rb").read()
open(sys.argv[3], "wb").write(plistlib.dumps({"payload": payload, "signature": signature}))' \
      "$3" "$signature" "$4"
    ;;
  unsigned)
    /usr/bin/python3 -c 'import plistlib, sys
open(sys.argv[2], "wb").write(plistlib.dumps({"payload": open(sys.argv[1], "rb").read()}))' \
      "$2" "$3"
    ;;
  *)
    echo "usage: $0 key DIR | sign KEY PAYLOAD OUT | unsigned PAYLOAD OUT" >&2
    exit 2
    ;;
esac
