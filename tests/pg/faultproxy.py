#!/usr/bin/env python3
"""A PostgreSQL connection's adversary: passes the protocol between clients and the
server, both over Unix sockets, until the Nth commit of a clerk's change (the query
that writes cardfile_tokens and COMMITs) and then cuts around it as the mode says:

  before      the COMMIT never sent; the client cut off, the backend left waiting
  sent        the COMMIT sent, the client cut off at once
  answered    the server's answer held back, the client cut off once it is in
  late        the client cut off, the COMMIT sent to the server a moment later
  kill9before the backend killed (kill -9, so the server restarts) before the COMMIT
  kill9after  the backend killed once its answer is in, the answer never passed on
  stop        the backend stopped (SIGSTOP) before the COMMIT reaches it, the client
              cut off, the backend resumed 1.5 s later
  outage      as sent, then connections refused for 3 s
  kill9hold   as kill9before, then connections refused for 2 s (while another clerk,
              not through the proxy, saves on the restarted server)

Says "cut MODE" on stdout as it cuts, and "answered" once a held answer is in. With
--failover, the client is cut off only once the server has gone (its socket removed),
so that what the client does next meets the server that takes over. Runs until killed.
usage: faultproxy.py [--failover] LISTEN-SOCKET SERVER-SOCKET MODE N
"""
import os
import random
import signal
import socket
import struct
import sys
import threading
import time

failover = sys.argv[1] == "--failover"
listen_path, server_path, mode, nth = sys.argv[1 + failover], sys.argv[2 + failover], sys.argv[3 + failover], int(
    sys.argv[4 + failover]
)
commits = 0
lock = threading.Lock()
refuse = threading.Event()


def exactly(s, n):
    data = b""
    while len(data) < n:
        got = s.recv(n - len(data))
        if not got:
            raise EOFError
        data += got
    return data


def cutoff(s):
    if failover:
        for _ in range(200):
            if not os.path.exists(server_path):
                break
            time.sleep(0.05)
    close(s)


def close(s):
    try:
        s.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    s.close()


def later(seconds, f):
    threading.Thread(target=lambda: (time.sleep(seconds), f()), daemon=True).start()


def signal_backend(pid, sig):
    try:
        os.kill(pid, sig)
    except (OSError, TypeError):
        pass


class Link:
    def __init__(self, client):
        self.client = client
        self.server = socket.socket(socket.AF_UNIX)
        self.server.connect(server_path)
        self.pid = None
        self.holding = False  # the server's answers kept from the client
        self.answered = threading.Event()
        threading.Thread(target=self.up, daemon=True).start()
        threading.Thread(target=self.down, daemon=True).start()

    def up(self):
        global commits
        try:
            n = struct.unpack("!i", exactly(self.client, 4))[0]
            self.server.sendall(struct.pack("!i", n) + exactly(self.client, n - 4))
            while True:
                kind = exactly(self.client, 1)
                head = exactly(self.client, 4)
                body = exactly(self.client, struct.unpack("!i", head)[0] - 4)
                message = kind + head + body
                if kind == b"Q" and b"cardfile_tokens" in body and body.rstrip(b"\0").upper().endswith(b"COMMIT"):
                    with lock:
                        commits += 1
                        hit = commits == nth
                    if hit:
                        self.cut(message)
                        return
                self.server.sendall(message)
        except (EOFError, OSError):
            close(self.client)
            # A client gone is seen by the server a moment later, as over a network.
            later(0.5, lambda: close(self.server))

    def down(self):
        try:
            while True:
                kind = exactly(self.server, 1)
                head = exactly(self.server, 4)
                body = exactly(self.server, struct.unpack("!i", head)[0] - 4)
                if kind == b"K":
                    self.pid = struct.unpack("!i", body[:4])[0]
                if self.holding:
                    if kind == b"Z":
                        self.answered.set()
                    continue
                self.client.sendall(kind + head + body)
        except (EOFError, OSError):
            # The server gone (a backend's FATAL, a crash): so is the client's connection.
            close(self.client)

    def cut(self, commit):
        print("cut", mode, flush=True)
        if mode == "before":
            cutoff(self.client)
            later(5, lambda: close(self.server))
        elif mode in ("sent", "outage"):
            self.server.sendall(commit)
            close(self.client)
            if mode == "outage":
                refuse.set()
        elif mode in ("answered", "kill9after"):
            self.holding = True
            self.server.sendall(commit)
            if self.answered.wait(10):
                print("answered", flush=True)
            if mode == "kill9after":
                signal_backend(self.pid, signal.SIGKILL)
            cutoff(self.client)
        elif mode == "late":
            close(self.client)
            later(random.uniform(0, 0.05), lambda: self.server.sendall(commit))
        elif mode in ("kill9before", "kill9hold"):
            signal_backend(self.pid, signal.SIGKILL)
            close(self.client)
            if mode == "kill9hold":
                refuse.set()
        elif mode == "stop":
            signal_backend(self.pid, signal.SIGSTOP)
            self.server.sendall(commit)
            close(self.client)
            later(1.5, lambda: signal_backend(self.pid, signal.SIGCONT))
        else:
            sys.exit("faultproxy: no mode " + mode)


def listening():
    if os.path.exists(listen_path):
        os.unlink(listen_path)
    s = socket.socket(socket.AF_UNIX)
    s.bind(listen_path)
    s.listen(64)
    s.settimeout(0.1)
    return s


def main():
    s = listening()
    while True:
        if not os.path.exists(server_path):
            # The server down: so is the proxy, as a client of it would find.
            s.close()
            os.unlink(listen_path)
            while not os.path.exists(server_path):
                time.sleep(0.05)
            s = listening()
        if refuse.is_set():
            # Nothing listening: a connection is refused, as by a server that is down.
            s.close()
            os.unlink(listen_path)
            time.sleep(3 if mode == "outage" else 2)
            refuse.clear()
            s = listening()
        try:
            c, _ = s.accept()
        except socket.timeout:
            continue
        c.settimeout(None)
        try:
            Link(c)
        except OSError:
            close(c)  # the server itself is away: the client is told so


if __name__ == "__main__":
    main()
