#!/usr/bin/env python3
"""Times a command from its start to the first non-zero sample it writes.

    first_sound.py FIFO COMMAND...

The command writes raw 16-bit samples into FIFO (made here). Prints
"ms peak_kB": the milliseconds to the first non-zero sample and the
command's peak memory (VmHWM) at that moment; then the command is ended.
"""
import os
import signal
import subprocess
import sys
import time


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def main():
    fifo, command = sys.argv[1], sys.argv[2:]
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with open(fifo, "rb", buffering=0) as pipe:
            while True:
                block = pipe.read(65536)
                if not block:
                    sys.exit(f"{command[0]} ended without a sound")
                if block.count(0) != len(block):
                    ms = (time.monotonic() - start) * 1000
                    # Read while the pipe is open: the command ends when it closes.
                    peak = peak_kb(proc.pid)
                    break
        print(f"{ms:.1f} {peak}")
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        if os.path.exists(fifo):
            os.unlink(fifo)


if __name__ == "__main__":
    main()
