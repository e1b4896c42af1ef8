"""The Python half of bench_python: for each line "FRAMES WARMUP" read from stdin, grabs WARMUP and
then FRAMES frames of camera SERIAL through the package, lock-next, taking each frame's numpy array,
and prints "frames wall-seconds cpu-seconds touched" of the FRAMES alone. The camera is opened and
closed around each round, so that the C API's rounds in the other process can stream it between.

    bench_python_grab.py SERIAL
"""
import resource
import sys
import time

import zynvistrel


def cpu() -> float:
    r = resource.getrusage(resource.RUSAGE_SELF)  # every thread of the process, the bus's included
    return r.ru_utime + r.ru_stime


def round_(serial: int, frames: int, warmup: int) -> str:
    with zynvistrel.Camera(serial) as cam:
        with cam.stream(buffers=10) as s:
            for _ in range(warmup):
                s.grab(5)
            wall, start, touched = time.perf_counter(), cpu(), 0
            for _ in range(frames):
                frame = s.grab(5)
                touched += int(frame.array[0, 0])  # the array is made, as a user would
                del frame
            used, wall = cpu() - start, time.perf_counter() - wall
    return f"{frames} {wall:.6f} {used:.6f} {touched % 2}"


def main() -> int:
    serial = int(sys.argv[1])
    for line in sys.stdin:
        frames, warmup = (int(a) for a in line.split())
        print(round_(serial, frames, warmup), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
