#!/usr/bin/env python3
"""Runs a host program and checks what it prints.

    check_host.py [--signal NAME --after TEXT] [--code N] --expect TEXT... -- command...

Each --expect text must appear in the output, in the given order. With --signal, the signal is sent
once the output shows the --after text. The run must end within the time limit with exit code N (0).
"""
import argparse
import signal
import subprocess
import sys
import threading

LIMIT_S = 60


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--signal")
    parser.add_argument("--after")
    parser.add_argument("--code", type=int, default=0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
    lines = []
    timer = threading.Timer(LIMIT_S, proc.kill)
    timer.start()
    sent = False
    for line in proc.stdout:
        lines.append(line)
        sys.stdout.write(line)
        if args.signal and not sent and args.after in line:
            proc.send_signal(getattr(signal, args.signal))
            sent = True
    code = proc.wait()
    timer.cancel()
    output = "".join(lines)
    failures = []
    if code != args.code:
        failures.append(f"exit code {code}, expected {args.code}")
    if args.signal and not sent:
        failures.append(f"never printed {args.after!r}, so {args.signal} was not sent")
    at = 0
    for text in args.expect:
        found = output.find(text, at)
        if found < 0:
            failures.append(f"missing (in order): {text!r}")
        else:
            at = found + len(text)
    for failure in failures:
        print("check_host: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
