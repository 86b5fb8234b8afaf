#!/bin/sh
# Runs a command where the link-local address fe80::1 lies on a link of its own, so tests reach a
# server at an address that needs its zone ("[fe80::1%25kv0]") without touching a real network:
#   tests/support/with_link_local_address.sh COMMAND [ARGS...]
# New user and network namespaces; "lo" up and a veth pair kv0/kv1 with fe80::1 on kv0. The
# command finds the address and its zone in KV_LINK_LOCAL_ADDRESS and KV_LINK_LOCAL_ZONE. Exits
# 77 (skipped) with a message when unshare or ip is missing or namespaces are not available.
set -eu
skip() { echo "with_link_local_address: $1: skipped"; exit 77; }

if [ -z "${KV_LINK_LOCAL_INSIDE:-}" ]; then
  PATH="$PATH:/usr/sbin:/sbin"
  command -v unshare >/dev/null || skip "unshare is missing"
  command -v ip >/dev/null || skip "ip is missing"
  unshare --user --map-root-user --net true 2>/dev/null ||
    skip "user and network namespaces are not available"
  KV_LINK_LOCAL_INSIDE=1 exec unshare --user --map-root-user --net "$0" "$@"
fi

PATH="$PATH:/usr/sbin:/sbin"
ip link set lo up
ip link add kv0 type veth peer name kv1 || skip "no veth links"
ip link set kv0 up
ip link set kv1 up
ip -6 addr add fe80::1/64 dev kv0 nodad
export KV_LINK_LOCAL_ADDRESS=fe80::1 KV_LINK_LOCAL_ZONE=kv0
exec "$@"
