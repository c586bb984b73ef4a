#!/usr/bin/env python3
"""A slow link between a terminal and a program: runs COMMAND on a pseudo-terminal of its own and
relays between it and the terminal this script runs in. What the program writes goes through at
once; what the terminal sends (keys, answers) goes through in order, but every ESC byte is sent
on its own and whatever follows it only GAP milliseconds later, as a link that splits escape
sequences delivers them.

usage: slow_link.py GAP_MS COMMAND [ARG...]
The exit status is the command's (128 + the signal where one ended it).
"""

import fcntl
import os
import pty
import select
import signal
import sys
import termios
import time
import tty

ESC = 0x1B


def copy_size(src, dst):
    try:
        size = fcntl.ioctl(src, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(dst, termios.TIOCSWINSZ, size)
    except OSError:
        pass


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    gap = int(sys.argv[1]) / 1000.0
    argv = sys.argv[2:]
    term = sys.stdin.fileno()

    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)

    copy_size(term, master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(term, master))
    saved = termios.tcgetattr(term)
    tty.setraw(term)
    # Bytes from the terminal on their way, each piece with the moment it may go.
    queue = []
    ready_at = 0.0
    status = 0
    try:
        while True:
            now = time.monotonic()
            while queue and queue[0][0] <= now:
                os.write(master, queue.pop(0)[1])
            timeout = max(0.0, queue[0][0] - now) if queue else None
            try:
                readable, _, _ = select.select([term, master], [], [], timeout)
            except InterruptedError:
                continue
            if master in readable:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                os.write(sys.stdout.fileno(), data)
            if term in readable:
                data = os.read(term, 65536)
                if not data:
                    break
                at = max(time.monotonic(), ready_at)
                start = 0
                for i, b in enumerate(data):
                    if b == ESC:
                        queue.append((at, data[start : i + 1]))
                        start = i + 1
                        at += gap
                if start < len(data):
                    queue.append((at, data[start:]))
                ready_at = at
    finally:
        termios.tcsetattr(term, termios.TCSAFLUSH, saved)
        _, wait_status = os.waitpid(pid, 0)
        if os.WIFSIGNALED(wait_status):
            status = 128 + os.WTERMSIG(wait_status)
        else:
            status = os.WEXITSTATUS(wait_status)
    return status


if __name__ == "__main__":
    sys.exit(main())
