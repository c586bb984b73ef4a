#!/usr/bin/env python3
"""A terminal that speaks the kitty keyboard protocol, between a tmux pane and a shell.

Usage: kitty_terminal.py LOG

Runs an interactive shell on a pty of its own, as a terminal emulator would, and passes the pane's
keys to it and the shell's output to the pane. It keeps the protocol's stack of keyboard flags: it
answers CSI ? u with the flags in force and takes CSI > flags u (push), CSI < n u (pop) and
CSI = flags ; mode u (set); these never reach the pane, and answers XTVERSION (CSI > q) as kitty
0.26.5. While the disambiguating flag is set, the ESC key (a read of the ESC byte alone from the
pane) is sent as CSI 27 u and Ctrl with a letter as
CSI code ; 5 u (Ctrl+Z as CSI 122 ; 5 u: the pty's suspend key never sees it). F12 from the pane is a
slow link instead: a Left arrow split into ESC and "[D", 200 ms apart. Every change of the stack
goes to LOG as a line: "push 1 -> [1]", "pop 1 -> []".
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time
import tty

KITTY = re.compile(rb"\x1b\[([?><=])([0-9;]*)u")
VERSION = re.compile(rb"\x1b\[>0?q")


def main():
    log = open(sys.argv[1], "w", buffering=1)
    pid, master = pty.fork()
    if pid == 0:
        os.environ["PS1"] = "$ "
        os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    signal.signal(signal.SIGWINCH,
                  lambda *_: fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)))
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    stack = []
    pending = b""
    try:
        while True:
            try:
                ready, _, _ = select.select([0, master], [], [])
            except InterruptedError:
                continue
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                data = pending + data
                # A sequence cut at the end of a read waits for the rest.
                cut = re.search(rb"\x1b(\[([?><=][0-9;]*)?)?$", data)
                pending = data[cut.start():] if cut else b""
                data = data[:cut.start()] if cut else data
                # XTVERSION is answered as kitty answers it.
                data, asked = VERSION.subn(b"", data)
                for _ in range(asked):
                    os.write(master, b"\x1bP>|kitty(0.26.5)\x1b\\")
                out = b""
                last = 0
                for m in KITTY.finditer(data):
                    out += data[last:m.start()]
                    last = m.end()
                    kind, args = m.group(1), m.group(2).decode()
                    numbers = [int(a) for a in args.split(";") if a]
                    if kind == b"?":
                        os.write(master, b"\x1b[?%du" % (stack[-1] if stack else 0))
                        log.write("query\n")
                    elif kind == b">":
                        stack.append(numbers[0] if numbers else 0)
                        log.write("push %d -> %s\n" % (stack[-1], stack))
                    elif kind == b"<":
                        n = numbers[0] if numbers else 1
                        for _ in range(min(n, len(stack))):
                            stack.pop()
                        log.write("pop %d -> %s\n" % (n, stack))
                    elif kind == b"=" and stack:
                        stack[-1] = numbers[0] if numbers else 0
                        log.write("set %d -> %s\n" % (stack[-1], stack))
                out += data[last:]
                os.write(1, out)
            if 0 in ready:
                keys = os.read(0, 4096)
                if not keys:
                    break
                disambiguate = bool(stack and stack[-1] & 1)
                if keys == b"\x1b[24~":
                    os.write(master, b"\x1b")
                    time.sleep(0.2)
                    os.write(master, b"[D")
                elif keys == b"\x1b" and disambiguate:
                    os.write(master, b"\x1b[27u")
                elif len(keys) == 1 and 1 <= keys[0] <= 26 and keys[0] not in b"\b\t\n\r" and disambiguate:
                    os.write(master, b"\x1b[%d;5u" % (keys[0] + 96))  # Ctrl+letter
                else:
                    os.write(master, keys)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
        log.write("end %s\n" % stack)


if __name__ == "__main__":
    main()
