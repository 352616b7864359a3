#!/usr/bin/python3
# Listens for multicast DNS on one interface address and prints one line per datagram:
# "query" for a question, "announce <port>" for an answer carrying a service record of the
# audio service type (its port), "answer" for any other answer. Prints "ready" first.
# Usage: mdns_listen.py <interface address> <seconds>

import socket
import struct
import sys
import time

SERVICE = b"\x0e_tolvane-audio\x04_tcp\x05local\x00"


def main():
    address, seconds = sys.argv[1], float(sys.argv[2])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("224.0.0.251", 5353))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    socket.inet_aton("224.0.0.251") + socket.inet_aton(address))
    print("ready", flush=True)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sock.settimeout(max(0.01, end - time.monotonic()))
        try:
            data, _ = sock.recvfrom(9000)
        except socket.timeout:
            break
        if len(data) < 12:
            continue
        if not data[2] & 0x80:
            print("query", flush=True)
            continue
        # A service record: type 33, class IN (the cache-flush bit aside), then the length,
        # priority, weight and port.
        at = data.find(b"\x00\x21\x80\x01")
        if at < 0:
            at = data.find(b"\x00\x21\x00\x01")
        if SERVICE in data and at >= 0 and len(data) >= at + 16:
            ttl = struct.unpack("!I", data[at + 4:at + 8])[0]
            port = struct.unpack("!H", data[at + 14:at + 16])[0]
            print("announce %d %d" % (port, ttl), flush=True)
        else:
            print("answer", flush=True)


main()
