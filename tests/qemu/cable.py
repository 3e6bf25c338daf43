#!/usr/bin/env python3
"""A USB cable that comes apart in the middle of a transfer, for scripts/qemu-test.sh.

Sits between QEMU's usb-serial chardev and kestrova-unit's socket. Each connection QEMU makes (the chip
plugged in) is joined to a new connection to the unit; once the guest has sent --pull-after bytes through
it, both are closed: QEMU unplugs the chip (and, with reconnect=1, plugs it in again a second later), the
unit sees its cable pulled. The count starts afresh with every connection. A byte count rather than a
clock, so that the pull lands at the same place of the pixel stream on a fast or a slow machine.

Prints "socket:PATH" once listening, as kestrova-unit does, and one line per pull on standard error.
"""
import argparse
import os
import selectors
import socket
import stat
import sys


def relay(guest, unit, limit):
    """Forwards both ways until either side closes or the guest has sent limit bytes; True on a pull."""
    sel = selectors.DefaultSelector()
    sel.register(guest, selectors.EVENT_READ)
    sel.register(unit, selectors.EVENT_READ)
    sent = 0
    while True:
        for key, _ in sel.select():
            src = key.fileobj
            data = src.recv(65536)
            if not data:
                return False
            if src is guest:
                take = min(len(data), limit - sent)
                unit.sendall(data[:take])
                sent += take
                if sent >= limit:
                    return True
            else:
                guest.sendall(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--listen", required=True, help="socket path QEMU connects to")
    ap.add_argument("--unit", required=True, help="kestrova-unit's socket path")
    ap.add_argument("--pull-after", type=int, required=True, help="bytes from the guest before the pull")
    args = ap.parse_args()
    if args.pull_after < 1:
        ap.error("--pull-after must be at least 1")

    # Replace only a socket left by an earlier run.
    if os.path.lexists(args.listen):
        if not stat.S_ISSOCK(os.lstat(args.listen).st_mode):
            sys.exit(f"cable: {args.listen} exists and is not a socket")
        os.unlink(args.listen)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    old = os.umask(0o077)
    server.bind(args.listen)
    os.umask(old)
    server.listen(1)
    print("socket:" + args.listen, flush=True)

    pulls = 0
    while True:
        guest, _ = server.accept()
        unit = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            unit.connect(args.unit)
        except OSError as e:
            print(f"cable: cannot reach the unit: {e}", file=sys.stderr, flush=True)
            guest.close()
            unit.close()
            continue
        try:
            pulled = relay(guest, unit, args.pull_after)
        except OSError:
            pulled = False  # one side went away while we wrote to it
        guest.close()
        unit.close()
        if pulled:
            pulls += 1
            print(f"cable: pulled after {args.pull_after} bytes (pull {pulls})", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
