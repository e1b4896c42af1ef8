"""The simulated bus that every program of the user shares: its cameras, unplugging and plugging
them back. These run the ``zyncam sim`` commands (found beside the libraries, in $ZYN_BIN_DIR, or on
PATH); the change reaches this process's bus like any other program's."""
from __future__ import annotations

import os
import shutil
import subprocess
from typing import List, NamedTuple

from . import _lib
from .errors import Error


class SimCamera(NamedTuple):
    serial: int
    model: str
    plugged: bool


class SimError(Error):
    """A ``zyncam sim`` command failed; the message is the tool's."""

    name, meaning = "SimError", "the simulated bus refused the command"


def _zyncam() -> str:
    candidates = [os.path.join(d, "zyncam") for d in os.environ.get("ZYN_BIN_DIR", "").split(os.pathsep) if d]
    for d in _lib._directories():
        candidates += [os.path.join(d, "..", "bin", "zyncam"), os.path.join(d, "zyncam")]
    for c in candidates:
        if os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    found = shutil.which("zyncam")
    if not found:
        raise SimError("sim", "zyncam is not found: set ZYN_BIN_DIR to its folder")
    return found


def _run(*args: str) -> str:
    env = dict(os.environ)
    env["ZYN_DRIVER"] = "sim"  # the commands are about the simulated bus, whichever driver this program uses
    # Nor do they need the firewire device emulator a program may run under: the bus file is theirs.
    preload = [p for p in env.get("LD_PRELOAD", "").split() if "libzynfwemu" not in os.path.basename(p)]
    if preload:
        env["LD_PRELOAD"] = " ".join(preload)
    else:
        env.pop("LD_PRELOAD", None)
    done = subprocess.run([_zyncam(), "sim", *args], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise SimError(f"sim {' '.join(args)}", (done.stderr.strip() or done.stdout.strip()).removeprefix("zyncam: "))
    return done.stdout


def status() -> List[SimCamera]:
    """The cameras of the simulated bus and whether each is plugged in."""
    out, inside = [], False
    for line in _run("status").splitlines():
        if not line.startswith(" "):
            inside = line.startswith("cameras:")
            continue
        parts = line.split()
        if inside and len(parts) >= 3 and parts[0].isdigit():
            state = parts[-2]  # serial, model (may be empty or hold spaces), state, writes
            out.append(SimCamera(int(parts[0]), " ".join(parts[1:-2]), state == "plugged"))
    return out


def unplug(serial: int) -> None:
    """Takes the camera off the simulated bus."""
    _run("unplug", str(int(serial)))


def replug(serial: int) -> None:
    """Plugs the camera back in."""
    _run("replug", str(int(serial)))
