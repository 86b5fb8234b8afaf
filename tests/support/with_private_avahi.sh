#!/bin/sh
# Runs a command beside a private avahi daemon on a loopback-only network, so DNS-SD
# announcements and look-ups of the tests never reach a real network:
#   tests/support/with_private_avahi.sh COMMAND [ARGS...]
# New user, mount and network namespaces; "lo" up with multicast; a tmpfs over /run with a
# private system D-Bus; an "avahi" user bound over /etc/passwd and /etc/group; the daemon without
# dropping root (the namespace's root is the caller). Exits 77 (skipped) with a message when
# unshare, ip, dbus-daemon or avahi-daemon is missing or namespaces are not available.
set -eu
skip() { echo "with_private_avahi: $1: skipped"; exit 77; }

if [ -z "${KV_PRIVATE_AVAHI_INSIDE:-}" ]; then
  PATH="$PATH:/usr/sbin:/sbin"
  command -v unshare >/dev/null || skip "unshare is missing"
  command -v ip >/dev/null || skip "ip is missing"
  command -v dbus-daemon >/dev/null || skip "dbus-daemon is missing"
  command -v avahi-daemon >/dev/null || skip "avahi-daemon is missing"
  unshare --user --map-root-user --mount --net true 2>/dev/null ||
    skip "user, mount and network namespaces are not available"
  KV_PRIVATE_AVAHI_INSIDE=1 exec unshare --user --map-root-user --mount --net "$0" "$@"
fi

PATH="$PATH:/usr/sbin:/sbin"
ip link set lo up
ip link set lo multicast on
work="$(mktemp -d)"
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon

# The daemon looks its user up and hands its runtime folder to it even when it keeps root: here
# that user is the namespace's root, the only one mapped.
grep -v '^avahi:' /etc/passwd >"$work/passwd" || true
grep -v '^avahi:' /etc/group >"$work/group" || true
echo 'avahi:x:0:0:avahi:/run/avahi-daemon:/usr/sbin/nologin' >>"$work/passwd"
echo 'avahi:x:0:' >>"$work/group"
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --fork --print-pid >"$work/dbus.pid"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket

cat >"$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
allow-point-to-point=yes
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-addresses=yes
[reflector]
[rlimits]
CONF
avahi-daemon --no-drop-root --no-chroot --no-proc-title -f "$work/avahi.conf" >"$work/avahi.log" 2>&1 &
avahi_pid=$!
tries=0
until avahi-browse -at >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $avahi_pid 2>/dev/null; then
    cat "$work/avahi.log"
    echo "with_private_avahi: avahi-daemon did not start"
    exit 1
  fi
  sleep 0.1
done
status=0
KV_PRIVATE_AVAHI=1 "$@" || status=$?
kill $avahi_pid 2>/dev/null || true
wait $avahi_pid 2>/dev/null || true
kill "$(cat "$work/dbus.pid")" 2>/dev/null || true
rm -rf "$work"
exit $status
