"""python3 -m zynvistrel list | info SERIAL | grab SERIAL [--count N]"""
from __future__ import annotations

import argparse
import sys

from . import Camera, Error, bus_load_error, cameras


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m zynvistrel", description="IIDC cameras from Python.")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("list", help="the cameras on the bus")
    info = commands.add_parser("info", help="one camera's identity, modes and features")
    info.add_argument("serial", type=lambda s: int(s, 0))
    args = parser.parse_args(argv)
    try:
        if args.command == "list":
            found = cameras()
            if not found:
                reason = bus_load_error()
                print("no cameras" + (f" ({reason})" if reason else ""))
            for c in found:
                print(c)
        else:
            with Camera(args.serial) as cam:
                for field, value in cam.info._asdict().items():
                    print(f"{field:12} {value:x}" if field == "guid" and value is not None else f"{field:12} {value}")
                print("modes       ", ", ".join(str(m) for m in cam.modes) or "none")
                for m in cam.format7_modes:
                    print(f"format7 {m.mode}   up to {m.max_width} x {m.max_height}, {', '.join(m.pixel_formats)}")
                for name, feature in cam.features.items():
                    print(f"{name:24} {feature.value}  ({feature.range.min} .. {feature.range.max})")
    except Error as error:
        print(f"zynvistrel: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
