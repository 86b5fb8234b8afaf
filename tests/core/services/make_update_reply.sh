#!/bin/bash
# Signed update-check replies for the tests:
#   make_update_reply.sh OFFER_JSON KEY OUT      OUT: {"payload": <the offer as an XML property
#                                                list>, "signature": <its Ed25519 signature>}
#   make_update_reply.sh OFFER_JSON - OUT        the same without a signature
# OFFER_JSON is a JSON object; JSON true/false become property-list booleans. The key pair comes
# from "make_campaign.sh key DIR".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
payload=$(mktemp)
trap 'rm -f "$payload"' EXIT
/usr/bin/python3 -c 'import json, plistlib, sys
offer = json.loads(sys.argv[1])
open(sys.argv[2], "wb").write(plistlib.dumps(offer, fmt=plistlib.FMT_XML))' "$1" "$payload"
if [ "$2" = "-" ]; then
  "$here/make_campaign.sh" unsigned "$payload" "$3"
else
  "$here/make_campaign.sh" sign "$2" "$payload" "$3"
fi
