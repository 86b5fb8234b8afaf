#!/bin/bash
# Makes the certificates of the TLS tests in OUTDIR (created when missing), with openssl:
#   ca.pem / ca.key                    a test certificate authority
#   server.pem / server.key            localhost, 127.0.0.1, ::1, fe80::1 (a link-local address,
#                                      see with_link_local_address.sh) and proxied.invalid (a name
#                                      only the tests' proxy reaches), signed by the test authority
#   expired.pem / expired.key          the same names, signed by it, valid only in 2020
#   otherhost.pem / otherhost.key      other.invalid, signed by it
#   selfsigned.pem / selfsigned.key    localhost and 127.0.0.1, signed by itself
# Every key is a P-256 key. Nothing here is trusted by the system: tests trust ca.pem
# explicitly. Usage: make_test_certs.sh OUTDIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
cd "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# The authority.
key ca.key
openssl req -x509 -new -key ca.key -sha256 -days 3650 -subj "/CN=Kavaro Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out ca.pem 2>/dev/null

# A leaf signed by the authority: name, subject alternative names, validity.
leaf() {
  local name=$1 cn=$2 san=$3 start=$4 end=$5
  key "$name.key"
  openssl req -new -key "$name.key" -subj "/CN=$cn" -out "$work/$name.csr" 2>/dev/null
  cat > "$work/$name.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$san
EXT
  # `openssl ca` is the one that takes explicit start and end dates (for the expired one).
  mkdir -p "$work/db-$name"
  : > "$work/db-$name/index.txt"
  cat > "$work/$name.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $work/db-$name/index.txt
new_certs_dir = $work/db-$name
serial = $work/db-$name/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
CNF
  openssl rand -hex 16 > "$work/db-$name/serial"
  openssl ca -batch -config "$work/$name.cnf" -cert ca.pem -keyfile ca.key -in "$work/$name.csr" \
    -startdate "$start" -enddate "$end" -extfile "$work/$name.ext" -notext -out "$name.pem" 2>/dev/null
}

later=$(date -u -d '+10 years' +%Y%m%d%H%M%SZ)
earlier=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
leaf server localhost "DNS:localhost,IP:127.0.0.1,IP:::1,IP:fe80::1,DNS:proxied.invalid" "$earlier" "$later"
leaf expired localhost "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z
leaf otherhost other.invalid "DNS:other.invalid" "$earlier" "$later"

key selfsigned.key
openssl req -x509 -new -key selfsigned.key -sha256 -days 3650 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -addext "basicConstraints=critical,CA:FALSE" \
  -out selfsigned.pem 2>/dev/null
