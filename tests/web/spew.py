# A program for teskweb's tests that writes to its page as fast as the socket takes it
# and never stops: what a page that does not read is sent.
import os
import socket

s = socket.socket(fileno=int(os.environ["TESK_WEB_SOCKET"]))
chunk = b"s" + bytes(60000)
while True:
    s.send(chunk)
