#!/bin/sh
# Runs a command beside a private pcscd whose reader driver is vsmartcard's vpcd, so tests reach
# a virtual card (tests/chipwarden/vcard/vcard.py) through the real PC/SC stack:
#   tests/support/with_virtual_pcscd.sh COMMAND [ARGS...]
# pcscd ignores PCSCLITE_CSOCK_NAME and vpcd listens on every address, so both run in new user,
# mount and network namespaces: a tmpfs over /run/pcscd and a loopback-only network. Exits 77
# (skipped) with a message when unshare, pcscd or the driver is missing.
set -eu
driver=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
skip() { echo "with_virtual_pcscd: $1: skipped"; exit 77; }

if [ -z "${KV_VIRTUAL_PCSCD_INSIDE:-}" ]; then
  command -v unshare >/dev/null || skip "unshare is missing"
  command -v pcscd >/dev/null || [ -x /usr/sbin/pcscd ] || skip "pcscd is missing"
  [ -e "$driver" ] || [ -e "$driver.0.8" ] || skip "the vpcd driver is missing"
  unshare --user --map-root-user --mount --net true 2>/dev/null ||
    skip "user, mount and network namespaces are not available"
  KV_VIRTUAL_PCSCD_INSIDE=1 exec unshare --user --map-root-user --mount --net "$0" "$@"
fi

PATH="$PATH:/usr/sbin:/sbin"
[ -e "$driver" ] || driver="$driver.0.8"
ip link set lo up
mkdir -p /run/pcscd 2>/dev/null || true
mount -t tmpfs tmpfs /run/pcscd
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
cat > "$config/reader.conf" <<CONF
FRIENDLYNAME "Virtual PCD"
DEVICENAME   /dev/null:0x8C7B
LIBPATH      $driver
CHANNELID    0x8C7B
CONF
pcscd --foreground --config "$config/reader.conf" >"$config/pcscd.log" 2>&1 &
pcscd_pid=$!
tries=0
until [ -S /run/pcscd/pcscd.comm ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $pcscd_pid 2>/dev/null; then
    cat "$config/pcscd.log"
    echo "with_virtual_pcscd: pcscd did not start"
    exit 1
  fi
  sleep 0.1
done
status=0
"$@" || status=$?
kill $pcscd_pid 2>/dev/null || true
wait $pcscd_pid 2>/dev/null || true
exit $status
