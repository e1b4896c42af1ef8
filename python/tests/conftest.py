# Each test file runs as a CTest entry of its own: its own runtime directory (so its own shared
# simulated bus), bus description and flash folder, given by the environment CTest sets.
import os
import subprocess
import sys

import pytest

COLOUR = 5101  # colour-f7: fixed modes and Format 7 in every pixel format
MONO = 5201  # mono-fixed: 640 x 480 Mono8; each frame starts with serial and sequence number


def zyncam(*args: str, check: bool = True) -> subprocess.CompletedProcess:
    tool = os.path.join(os.environ["ZYN_BIN_DIR"], "zyncam")
    return subprocess.run([tool, *args], capture_output=True, text=True, check=check, timeout=60)


def python(code: str, **kwargs) -> subprocess.Popen:
    """Another Python process with this one's environment."""
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, **kwargs)


@pytest.fixture
def colour():
    import zynvistrel
    with zynvistrel.Camera(COLOUR) as cam:
        yield cam


@pytest.fixture
def mono():
    import zynvistrel
    with zynvistrel.Camera(MONO) as cam:
        yield cam
