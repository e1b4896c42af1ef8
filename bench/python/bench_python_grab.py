"""The Python half of bench_python: grabs FRAMES frames of camera SERIAL through the package, lock-next,
taking each frame's numpy array, and prints "frames wall-seconds cpu-seconds" of the loop alone.

    bench_python_grab.py SERIAL FRAMES WARMUP
"""
import resource
import sys
import time

import zynvistrel


def cpu() -> float:
    r = resource.getrusage(resource.RUSAGE_SELF)  # every thread of the process, the bus's included
    return r.ru_utime + r.ru_stime


def main() -> int:
    serial, frames, warmup = (int(a) for a in sys.argv[1:4])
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
    print(frames, f"{wall:.6f}", f"{used:.6f}", touched % 2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
