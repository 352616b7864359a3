#!/usr/bin/python3
"""A scripted peer of the audio control channel, driven by a test over its standard streams.

Standard library only. The test writes one JSON command per line on standard input; the peer
prints one JSON event per line on standard output. Connections are named by the test ("conn").

  control_peer.py --cert PEM --key PEM connect HOST PORT
      {"op": "open", "conn": C, "source": ADDR}   connect from ADDR (optional) and start TLS
      {"op": "silent", "conn": C, "source": ADDR} connect from ADDR (optional) and send nothing,
                                                  not even the start of a TLS handshake
      {"op": "trickle", "conn": C, "source": ADDR, "every": MS}
                                                  connect and send the first message of a TLS
                                                  handshake one byte every MS milliseconds
      {"op": "flood", "kind": K, "every": MS, "sources": [ADDR, ...]}
                                                  from now on open a connection of kind K
                                                  ("silent", "trickle" one byte every 200 ms, or
                                                  "open": a whole TLS handshake, then nothing)
                                                  every MS milliseconds, from each address in
                                                  turn, named "flood1", "flood2", ...; its
                                                  connections report only "closed"
      {"op": "stopflood"}
      {"op": "hold", "count": N, "sources": [ADDR, ...]}
                                                  from now on keep N connections that finish TLS
                                                  and then send nothing (pairing requests when
                                                  the certificate is not trusted), opening a new
                                                  one from the next address in turn as soon as
                                                  one is closed; named "hold1", "hold2", ...,
                                                  they report nothing
      {"op": "stophold"}                          reports {"event": "held", "opened": COUNT}
  control_peer.py --cert PEM --key PEM --ca PEM listen ADDR PORT
      incoming connections are named "in1", "in2", ... (a certificate signed by --ca required)
  both:
      {"op": "send", "conn": C, "text": T}                   T and a line feed, in one write
                                                             (held until the handshake is done)
      {"op": "raw", "conn": C, "text": T, "repeat": N}       T repeated N times, nothing added
      {"op": "close", "conn": C}
      {"op": "quit"}

Events: {"event": "listening"}, {"event": "tls", "conn": C, "fingerprint": HEX} when the
handshake is complete (HEX: SHA-256 of the other end's certificate), {"event": "line", "conn": C,
"text": T} for each line received, {"event": "closed", "conn": C, "reason": R}, and
{"event": "done", "op": OP, "conn": C} after every command.
"""

import argparse
import hashlib
import json
import os
import select
import socket
import ssl
import sys
import time


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self, args):
        self.args = args
        self.conns = {}  # name -> {"sock", "handshaking", "buffer"}
        self.incoming_count = 0
        if args.mode == "connect":
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            self.context.check_hostname = False
            self.context.verify_mode = ssl.CERT_NONE
        else:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.verify_mode = ssl.CERT_REQUIRED
            self.context.load_verify_locations(cafile=args.ca)
        self.context.load_cert_chain(certfile=args.cert, keyfile=args.key)
        self.flood = None
        self.flood_count = 0
        self.hold = None
        self.hold_count = 0
        self.listener = None
        if args.mode == "listen":
            family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
            self.listener = socket.socket(family, socket.SOCK_STREAM)
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.listener.bind((args.host, args.port))
            self.listener.listen(16)
            emit(event="listening")

    def close(self, name, reason):
        conn = self.conns.pop(name, None)
        if conn is None:
            return
        try:
            conn["sock"].close()
        except OSError:
            pass
        if not conn.get("held"):
            emit(event="closed", conn=name, reason=reason)

    def hold_due(self):
        """Opens held connections until as many as asked for are open."""
        while self.hold is not None and self.held() < self.hold["count"]:
            self.hold_count += 1
            name = "hold%d" % self.hold_count
            sources = self.hold["sources"]
            self.open(name, sources[self.hold_count % len(sources)])
            if name not in self.conns:
                # Refused at once: the next round of the loop tries again.
                return
            self.conns[name]["quiet"] = True
            self.conns[name]["held"] = True

    def handshake(self, name):
        conn = self.conns[name]
        try:
            conn["sock"].do_handshake()
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return
        except (ssl.SSLError, OSError) as error:
            self.close(name, "handshake: %s" % error)
            return
        conn["handshaking"] = False
        der = conn["sock"].getpeercert(binary_form=True)
        if not conn.get("quiet"):
            emit(event="tls", conn=name, fingerprint=hashlib.sha256(der).hexdigest() if der else "")
        if conn["outbox"]:
            self.write(name, conn["outbox"])
        self.read(name)

    def read(self, name):
        conn = self.conns.get(name)
        while conn is not None:
            try:
                data = conn["sock"].recv(65536)
            except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
                return
            except (ssl.SSLError, OSError) as error:
                self.close(name, "read: %s" % error)
                return
            if not data:
                self.close(name, "end of stream")
                return
            conn["buffer"] += data
            while b"\n" in conn["buffer"]:
                line, conn["buffer"] = conn["buffer"].split(b"\n", 1)
                if not conn.get("quiet"):
                    emit(event="line", conn=name, text=line.decode("utf-8", "replace"))

    def write(self, name, data):
        conn = self.conns.get(name)
        if conn is None:
            return
        if conn["handshaking"]:
            # Written once the handshake is complete.
            conn["outbox"] += data
            return
        conn["outbox"] = b""
        sock = conn["sock"]
        try:
            sock.settimeout(10)
            sock.sendall(data)
        except (ssl.SSLError, OSError) as error:
            self.close(name, "write: %s" % error)
            return
        finally:
            if name in self.conns:
                sock.setblocking(False)

    def connect_raw(self, name, source):
        """A plain TCP connection from SOURCE (optional), or None once reported closed."""
        family = socket.AF_INET6 if ":" in self.args.host else socket.AF_INET
        raw = socket.socket(family, socket.SOCK_STREAM)
        try:
            if source:
                raw.bind((source, 0))
            raw.settimeout(10)
            raw.connect((self.args.host, self.args.port))
        except OSError as error:
            raw.close()
            emit(event="closed", conn=name, reason="connect: %s" % error)
            return None
        raw.setblocking(False)
        return raw

    def open(self, name, source):
        raw = self.connect_raw(name, source)
        if raw is None:
            return
        sock = self.context.wrap_socket(raw, do_handshake_on_connect=False)
        self.conns[name] = {"sock": sock, "handshaking": True, "buffer": b"", "outbox": b""}
        self.handshake(name)

    def silent(self, name, source):
        raw = self.connect_raw(name, source)
        if raw is not None:
            self.conns[name] = {"sock": raw, "handshaking": False, "silent": True, "buffer": b"", "outbox": b""}

    def trickle(self, name, source, every):
        """The first message of a TLS handshake, sent one byte at a time."""
        raw = self.connect_raw(name, source)
        if raw is None:
            return
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        outgoing = ssl.MemoryBIO()
        handshake = context.wrap_bio(ssl.MemoryBIO(), outgoing)
        try:
            handshake.do_handshake()
        except ssl.SSLWantReadError:
            pass
        self.conns[name] = {
            "sock": raw,
            "handshaking": False,
            "silent": True,
            "buffer": b"",
            "outbox": b"",
            "trickle": outgoing.read(),
            "every": every,
            "due": time.monotonic() + every,
        }

    def trickle_due(self, now):
        for name, conn in list(self.conns.items()):
            if conn.get("trickle") and conn["due"] <= now:
                try:
                    conn["sock"].send(conn["trickle"][:1])
                except OSError as error:
                    self.close(name, "trickle: %s" % error)
                    continue
                conn["trickle"] = conn["trickle"][1:]
                conn["due"] = now + conn["every"]

    def flood_due(self, now):
        if self.flood is None or self.flood["due"] > now:
            return
        self.flood_count += 1
        name = "flood%d" % self.flood_count
        sources = self.flood["sources"]
        source = sources[self.flood_count % len(sources)]
        kind = self.flood["kind"]
        if kind == "silent":
            self.silent(name, source)
        elif kind == "trickle":
            self.trickle(name, source, 0.2)
        else:
            self.open(name, source)
        if name in self.conns:
            self.conns[name]["quiet"] = True
        self.flood["due"] = now + self.flood["every"]

    def held(self):
        return sum(1 for c in self.conns.values() if c.get("held"))

    def next_due(self):
        dues = [c["due"] for c in self.conns.values() if c.get("trickle")]
        if self.flood is not None:
            dues.append(self.flood["due"])
        if self.hold is not None and self.held() < self.hold["count"]:
            dues.append(time.monotonic())
        return min(dues) if dues else None

    def accept(self):
        raw, _ = self.listener.accept()
        raw.setblocking(False)
        self.incoming_count += 1
        name = "in%d" % self.incoming_count
        sock = self.context.wrap_socket(raw, server_side=True, do_handshake_on_connect=False)
        self.conns[name] = {"sock": sock, "handshaking": True, "buffer": b"", "outbox": b""}
        self.handshake(name)

    def command(self, line):
        command = json.loads(line)
        op = command.get("op")
        name = command.get("conn", "")
        if op == "open":
            self.open(name, command.get("source", ""))
        elif op == "silent":
            self.silent(name, command.get("source", ""))
        elif op == "trickle":
            self.trickle(name, command.get("source", ""), command.get("every", 200) / 1000)
        elif op == "flood":
            self.flood = {
                "kind": command["kind"],
                "every": command.get("every", 100) / 1000,
                "sources": command.get("sources") or [""],
                "due": time.monotonic(),
            }
        elif op == "stopflood":
            self.flood = None
        elif op == "hold":
            self.hold = {"count": command["count"], "sources": command.get("sources") or [""]}
        elif op == "stophold":
            self.hold = None
            emit(event="held", opened=self.hold_count)
        elif op == "send":
            self.write(name, command["text"].encode("utf-8") + b"\n")
        elif op == "raw":
            self.write(name, command["text"].encode("utf-8") * command.get("repeat", 1))
        elif op == "close":
            self.close(name, "closed by the test")
        elif op == "quit":
            return False
        emit(event="done", op=op, conn=name)
        return True

    def run(self):
        stdin = sys.stdin.fileno()
        pending_input = b""
        while True:
            watched = [stdin] + [c["sock"] for c in self.conns.values()]
            if self.listener is not None:
                watched.append(self.listener)
            # TLS may hold decrypted bytes that select cannot see.
            buffered = [
                n for n, c in self.conns.items() if not c["handshaking"] and not c.get("silent") and c["sock"].pending()
            ]
            due = self.next_due()
            wait = 1.0 if due is None else min(1.0, max(0.0, due - time.monotonic()))
            readable, _, _ = select.select(watched, [], [], 0 if buffered else wait)
            now = time.monotonic()
            self.trickle_due(now)
            self.flood_due(now)
            self.hold_due()
            for name in buffered:
                self.read(name)
            for item in readable:
                if item is self.listener:
                    self.accept()
                    continue
                if item == stdin:
                    chunk = os.read(stdin, 65536)
                    if not chunk:
                        return
                    pending_input += chunk
                    while b"\n" in pending_input:
                        line, pending_input = pending_input.split(b"\n", 1)
                        if line.strip() and not self.command(line.decode("utf-8")):
                            return
                    continue
                name = next((n for n, c in self.conns.items() if c["sock"] is item), None)
                if name is None:
                    continue
                if self.conns[name]["handshaking"]:
                    self.handshake(name)
                else:
                    self.read(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ca")
    parser.add_argument("mode", choices=["connect", "listen"])
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    Peer(parser.parse_args()).run()


if __name__ == "__main__":
    main()
