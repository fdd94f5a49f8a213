#!/usr/bin/env python3
"""A terminal that has stopped reading still gets the bytes that give it back.

The program starts on a pseudo-terminal whose output buffer is already full (its reader,
this script, reads nothing), so its first frame blocks. A SIGTERM then ends it; only
after a moment does the reader start to read again. What reaches the terminal must end
with the restore (leave the alternate screen, show the cursor), the line mode must be
back, and the program must end with SIGTERM's status.

usage: stalled.py PROGRAM
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time


def main():
    prog = sys.argv[1]
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    # Fill what the terminal holds for its reader.
    os.set_blocking(slave, False)
    filled = 0
    try:
        while True:
            filled += os.write(slave, b"." * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(slave, True)

    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        null = os.open("/dev/null", os.O_RDWR)
        os.dup2(slave, 0)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execve(prog, [prog], {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "")})
    time.sleep(0.5)  # started, and stuck in its first frame
    os.kill(pid, signal.SIGTERM)
    time.sleep(0.3)  # the terminal still reads nothing
    data = b""
    deadline = time.monotonic() + 20
    status = None
    while time.monotonic() < deadline:
        r, _, _ = select.select([master], [], [], 0.05)
        if r:
            try:
                data += os.read(master, 65536)
            except OSError:
                pass
        if status is None:
            done, st = os.waitpid(pid, os.WNOHANG)
            if done:
                status = st
                settle = time.monotonic() + 0.3
        elif time.monotonic() > settle and not r:
            break
    if status is None:
        os.kill(pid, signal.SIGKILL)
        print("FAIL: the program did not end on SIGTERM")
        return 1
    failures = []
    if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != signal.SIGTERM:
        failures.append(f"status {status:#x}, not an end by SIGTERM")
    tail = data[data.rfind(b"\x1b[?1049h") :] if b"\x1b[?1049h" in data else data
    for name, seq in (("leave the alternate screen", b"\x1b[?1049l"), ("show the cursor", b"\x1b[?25h")):
        if seq not in tail:
            failures.append(f"no '{name}' after the program's screen")
    mode = termios.tcgetattr(slave)
    if not mode[3] & termios.ICANON or not mode[3] & termios.ECHO:
        failures.append("the line mode is not back")
    for f in failures:
        print("FAIL:", f)
    print(f"the buffer held {filled} bytes; {len(data)} bytes came after the signal")
    if failures:
        return 1
    print("PASS: the restore reached a terminal that had stopped reading")
    return 0


sys.exit(main())
