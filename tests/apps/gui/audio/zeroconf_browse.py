#!/usr/bin/python3
# A standard multicast DNS browser (python3-zeroconf) on one interface address: browses the audio
# service type, resolves each instance it finds, then resolves it again from a fresh cache (so the
# instance's own questions must be answered), and reports the instance's goodbye.
#
# Prints one line per event: "ready", then for each instance "found <json>" and
# "resolved <json>", and "removed <name>". Exits 0 after a removal, 1 after the time limit.
# Usage: zeroconf_browse.py <interface address> <seconds>

import json
import queue
import sys

from zeroconf import IPVersion, ServiceBrowser, ServiceListener, Zeroconf

SERVICE_TYPE = "_tolvane-audio._tcp.local."


def describe(info):
    return json.dumps({
        "name": info.name,
        "server": info.server,
        "port": info.port,
        "addresses": info.parsed_addresses(),
        "properties": {k.decode(): (v.decode() if v is not None else None)
                       for k, v in info.properties.items()},
    })


class Listener(ServiceListener):
    def __init__(self, events):
        self.events = events

    def add_service(self, zc, type_, name):
        self.events.put(("add", name))

    def update_service(self, zc, type_, name):
        pass

    def remove_service(self, zc, type_, name):
        self.events.put(("remove", name))


def main():
    address, seconds = sys.argv[1], float(sys.argv[2])
    events = queue.Queue()
    zc = Zeroconf(interfaces=[address], ip_version=IPVersion.V4Only)
    browser = ServiceBrowser(zc, SERVICE_TYPE, Listener(events))
    print("ready", flush=True)
    code = 1
    try:
        while True:
            kind, name = events.get(timeout=seconds)
            if kind == "add":
                info = zc.get_service_info(SERVICE_TYPE, name, timeout=3000)
                print("found " + (describe(info) if info else "null"), flush=True)
                fresh = Zeroconf(interfaces=[address], ip_version=IPVersion.V4Only)
                try:
                    info = fresh.get_service_info(SERVICE_TYPE, name, timeout=5000)
                    print("resolved " + (describe(info) if info else "null"), flush=True)
                finally:
                    fresh.close()
            else:
                print("removed " + name, flush=True)
                code = 0
                break
    except queue.Empty:
        pass
    browser.cancel()
    zc.close()
    return code


if __name__ == "__main__":
    sys.exit(main())
