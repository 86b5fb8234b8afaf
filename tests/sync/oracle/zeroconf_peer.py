#!/usr/bin/python3
"""A second view of DNS-SD on 127.0.0.1 with python3-zeroconf.

  zeroconf_peer.py find NAME      prints {"txt": {...}, "port": N} of the service NAME (or {})
  zeroconf_peer.py announce NAME  announces NAME with "dwsv" "4" until stdin closes
"""
import json
import socket
import sys
import time

from zeroconf import ServiceInfo, Zeroconf

TYPE = "_kavaro4-sync._tcp.local."


def find(name):
    zc = Zeroconf(interfaces=["127.0.0.1"])
    try:
        deadline = time.time() + 10
        while time.time() < deadline:
            info = zc.get_service_info(TYPE, name + "." + TYPE, timeout=1000)
            if info is not None:
                txt = {k.decode(): (v.decode() if v is not None else None)
                       for k, v in info.properties.items()}
                print(json.dumps({"txt": txt, "port": info.port}))
                return
        print("{}")
    finally:
        zc.close()


def announce(name):
    zc = Zeroconf(interfaces=["127.0.0.1"])
    info = ServiceInfo(TYPE, name + "." + TYPE, addresses=[socket.inet_aton("127.0.0.1")],
                       port=9, properties={"kv4av": "Kavaro (3.9)", "si": "OS X 10.15.7",
                                           "dn": name, "dm": "iMac18,3", "ddmv": "3",
                                           "dwsv": "4"})
    zc.register_service(info)
    print("announced", flush=True)
    sys.stdin.read()
    zc.unregister_service(info)
    zc.close()


if __name__ == "__main__":
    {"find": find, "announce": announce}[sys.argv[1]](sys.argv[2])
