# A program for teskweb's tests that writes all its page sends it to a file of its own
# (DIR/PID): what of the page's keys reached the program.
import os
import socket
import sys

s = socket.socket(fileno=int(os.environ["TESK_WEB_SOCKET"]))
with open(os.path.join(sys.argv[1], str(os.getpid())), "ab", buffering=0) as out:
    while True:
        m = s.recv(65536)
        if not m:
            break
        out.write(m)
