# Modes, Format 7 and frames: numpy views over the stream's buffers, checked against zyncam grab.
import os
import signal
import tempfile
import threading
import time

import numpy as np
import pytest

import zynvistrel
from conftest import COLOUR, MONO, python, zyncam


def be32(a, at):
    b = a.reshape(-1).view(np.uint8)[at:at + 4]
    return int(b[0]) << 24 | int(b[1]) << 16 | int(b[2]) << 8 | int(b[3])


def test_modes_are_named_with_their_rates_and_set_by_name(colour):
    modes = {m.name: m for m in colour.modes}
    assert "640x480 Y8" in modes and 30.0 in modes["640x480 Y8"].rates
    colour.mode = ("640x480 Y8", 15)
    assert colour.mode.name == "640x480 Y8" and colour.frame_rate == 15
    colour.mode = "640 x 480 y8"  # as zyncam folds names; the rate stays
    assert colour.frame_rate == 15
    with pytest.raises(zynvistrel.InvalidArgument, match="640x480 Y8"):
        colour.mode = "641x480 Y8"
    with pytest.raises(zynvistrel.UnknownMode, match="fps"):
        colour.mode = ("640x480 Y8", 240)
    absent = next(m for m in zynvistrel.tables.FIXED_MODES if m.name not in modes)
    with pytest.raises(zynvistrel.UnknownMode):
        colour.mode = absent.name


@pytest.mark.parametrize("kwargs, message", [
    (dict(mode=5), "does not offer"),
    (dict(roi=(1, 0, 640, 480)), "left 1"),
    (dict(roi=(0, 0, 641, 480)), "width 641"),
    (dict(roi=(0, 0, 640, 0)), "at least one pixel"),
    (dict(roi=(1600, 0, 640, 480)), "beyond"),
    (dict(roi=(0, 0, 640)), "roi="),
    (dict(pixel_format="RGB16"), "offers"),
    (dict(packet=3), "multiples"),
    (dict(packet=10 ** 9), "multiples"),
])
def test_format7_is_checked_before_it_reaches_the_camera(colour, kwargs, message):
    before = colour.format7(0, roi=(0, 0, 640, 480), pixel_format="Mono8")
    args = dict(mode=0, roi=(0, 0, 640, 480), pixel_format="Mono8")
    args.update(kwargs)
    with pytest.raises(zynvistrel.Error, match=message):
        colour.format7(**args)
    assert colour.format7_settings() == before
    with zynvistrel.Camera(COLOUR) as other:  # a new context reads the camera's registers
        assert other.format7_settings() == before


def test_format7_sets_the_image_the_next_stream_sends(colour):
    info = colour.format7_modes[0]
    unit = info.unit_width
    f7 = colour.format7(0, roi=(info.position_unit_width * 2, 8, unit * 20, 96), pixel_format="Mono16")
    assert f7.roi == (info.position_unit_width * 2, 8, unit * 20, 96) and f7.pixel_format == "Mono16"
    assert colour.mode == f7
    with colour.stream() as s:
        frame = s.grab(timeout=2)
        assert frame.array.shape == (96, unit * 20) and frame.array.dtype == np.uint16
        with pytest.raises(zynvistrel.AlreadyStarted):
            colour.format7(0)


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, w, h, maxval, rest = data.split(maxsplit=4)
    w, h, maxval = int(w), int(h), int(maxval)
    channels = 3 if magic == b"P6" else 1
    dtype = "u1" if maxval < 256 else "<u2"  # zyncam writes the samples as they lie in the buffer
    return np.frombuffer(rest, dtype=dtype).reshape(h, w, channels).squeeze()


FORMATS = [  # pixel format, numpy dtype, channels of the array
    ("Mono8", np.uint8, 1), ("Mono16", np.uint16, 1), ("Raw8", np.uint8, 1), ("Raw16", np.uint16, 1),
    ("RGB8", np.uint8, 3), ("4:2:2YUV8", np.uint8, 2),
]


@pytest.mark.parametrize("fmt, dtype, channels", FORMATS)
def test_frames_of_every_format_match_zyncam_grab(colour, fmt, dtype, channels):
    colour.format7(0, roi=(0, 0, 640, 480), pixel_format=fmt)
    with colour.stream(lock_latest=True) as s:
        frame = s.grab(timeout=2)
        a = frame.array
        assert a.dtype == dtype and a.shape == ((480, 640) if channels == 1 else (480, 640, channels))
        assert frame.tile == ("BGGR" if fmt.startswith("Raw") else None)
        assert a.ctypes.data == frame.record().data  # a view, not a copy
        bgra = frame.convert("BGRA")
    with tempfile.TemporaryDirectory() as out:
        zyncam("grab", str(COLOUR), "--count", "1", "--out", out)
        theirs = read_pnm(os.path.join(out, f"{COLOUR}-frame0000." + ("pgm" if fmt.startswith("Mono") else "ppm")))
    # The scene is still but for a turning bar and noise: the frames agree closely, not exactly.
    if fmt.startswith("Mono"):
        assert theirs.shape == a.shape
        assert abs(float(a.mean()) - float(theirs.mean())) < 0.02 * float(a.mean()) + 2
    else:
        assert theirs.shape == (480, 640, 3)
        ours = bgra[..., 2::-1].reshape(-1, 3).mean(axis=0)  # BGRA -> RGB
        assert np.allclose(ours, theirs.reshape(-1, 3).mean(axis=0), atol=3)


def test_fixed_mode_frames_have_the_mode_shape(colour):
    colour.mode = ("640x480 Y16", 30)
    with colour.stream() as s:
        assert s.grab(2).array.shape == (480, 640)
    colour.mode = ("640x480 RGB", 15)
    with colour.stream() as s:
        f = s.grab(2)
        assert f.array.shape == (480, 640, 3) and f.convert().shape == (480, 640, 4)
        with pytest.raises(zynvistrel.InvalidArgument):
            f.convert("Mono8")
    # One stream restarted in another mode: each array takes its own frame's layout, not an earlier one's.
    s = colour.stream(buffers=2)
    for mode, shape, dtype in ((("640x480 Y8", 30), (480, 640), np.uint8), (("640x480 Y16", 30), (480, 640), np.uint16),
                               (("640x480 RGB", 15), (480, 640, 3), np.uint8)):
        colour.mode = mode
        with s:
            for _ in range(3):
                a = s.grab(2).array
                assert a.shape == shape and a.dtype == dtype


def test_lock_next_hands_every_frame_in_order(mono):
    with mono.stream(buffers=4) as s:
        numbers = []
        for frame in s:
            assert be32(frame.array, 0) == MONO
            numbers.append(be32(frame.array, 4))
            if len(numbers) == 12:
                break
    assert numbers == list(range(numbers[0], numbers[0] + 12))


def test_lock_latest_hands_the_newest_frame(mono):
    with mono.stream(lock_latest=True) as s:
        first = s.grab(2)
        time.sleep(0.25)  # several frames go by at 30 frames/s
        later = s.grab(2)
        assert later.number - first.number >= 3
        assert be32(later.array, 4) - be32(first.array, 4) == later.number - first.number


def test_a_held_frame_stays_intact_after_the_stream_stops_and_restarts(mono):
    with mono.stream(buffers=2) as s:
        kept = s.grab(2)
        view = kept.array[:1, :8]  # a view of the kept frame alone
        pixels = kept.copy()
    with mono.stream(buffers=2) as s:
        for _ in range(6):
            assert s.grab(2).array.ctypes.data != kept.record().data
    assert np.array_equal(kept.array, pixels) and np.array_equal(view, pixels[:1, :8])
    kept.release()
    with pytest.raises(zynvistrel.FrameReleased):
        kept.array
    assert np.array_equal(view, pixels[:1, :8])  # the view held the buffer on its own


def test_holding_every_buffer_times_out_and_releasing_one_frees_it(mono):
    with mono.stream(buffers=2) as s:
        held = [s.grab(2), s.grab(2)]
        # The wait lets go of the interpreter: another thread runs meanwhile.
        ticks, waiting = [], threading.Event()

        def count():
            while not waiting.is_set():
                ticks.append(1)
                time.sleep(0.01)

        other = threading.Thread(target=count)
        other.start()
        try:
            with pytest.raises(zynvistrel.Timeout) as raised:
                s.grab(timeout=0.3)
        finally:
            waiting.set()
            other.join()
        assert len(ticks) >= 10
        assert raised.value.code == 29 and isinstance(raised.value, TimeoutError)
        held.pop(0)  # the last reference: its buffer goes back
        assert s.grab(2).number > held[0].number


def test_stream_errors(mono):
    with pytest.raises(zynvistrel.InvalidArgument):
        mono.stream(lock_latest=True, buffers=3)
    s = mono.stream()
    with pytest.raises(zynvistrel.NotStarted):
        s.grab()
    with s:
        with pytest.raises(zynvistrel.AlreadyStarted):
            mono.stream().start()
    assert not s.running


def test_frames_outlive_their_camera(mono):
    with zynvistrel.Camera(MONO) as cam:
        with cam.stream() as s:
            frame = s.grab(2)
    assert be32(frame.array, 0) == MONO  # the context stays until the frame goes
    del frame


def test_ctrl_c_ends_a_wait_for_a_frame():
    child = python(
        "import zynvistrel, sys\n"
        f"cam = zynvistrel.Camera({MONO})\n"
        "cam.brightness.value = cam.brightness.value\n"
        "s = cam.stream(buffers=2).start()\n"
        "held = [s.grab(2), s.grab(2)]\n"  # nothing more can come
        "print('waiting', flush=True)\n"
        "try:\n"
        "    s.grab(timeout=60)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
        "    held.clear(); s.stop(); cam.close(); print('closed')\n")
    assert child.stdout.readline().strip() == "waiting"
    start = time.monotonic()
    time.sleep(0.2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    assert child.returncode == 0, err
    assert out.split() == ["interrupted", "closed"]
    assert time.monotonic() - start < 5


def test_a_program_that_leaves_everything_open_exits_cleanly():
    # No close, no stop: the stream runs, a frame and its array are held, the windows show, and bus
    # events still come to a callback and a queue.
    child = python(
        "import zynvistrel\n"
        f"cam = zynvistrel.Camera({MONO})\n"
        "events, heard = cam.events(), cam.events(callback=lambda event: None)\n"
        f"zynvistrel.sim.unplug({COLOUR}); zynvistrel.sim.replug({COLOUR})\n"
        "s = cam.stream().start()\n"
        "frame = s.grab(2)\n"
        "view = frame.array[:4]\n"
        "gui = cam.show_settings()\n"
        "gui.update_graph(frame)\n"
        "print('leaving', flush=True)\n")
    out, err = child.communicate(timeout=60)
    assert (child.returncode, out.strip()) == (0, "leaving"), err
