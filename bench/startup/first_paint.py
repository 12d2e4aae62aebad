#!/usr/bin/env python3
"""Watches most of an X display from outside and prints, as milliseconds since the epoch,
the moment it first shows content: a frame in which the watched area holds at least
MIN_COLOURS distinct pixel values (sampled). An empty screen (Xvfb's root pattern, two colours) and a
blank window (one colour) do not count; text, icons and the interface's card do.

    first_paint.py [timeout-seconds]      (DISPLAY names the display)

Prints nothing and exits 1 when nothing shows within the timeout. Uses only libX11 through
ctypes, so it needs no driver inside the watched program and costs little while it polls.
"""
import ctypes
import sys
import time

MIN_COLOURS = 8
POLL_SECONDS = 0.02
AREA = (100, 150, 1300, 700)  # x, y, width, height: most of a 1440 x 900 window, below its title
SAMPLE_STEP = 7  # every 7th pixel: enough to see text, cheap enough to poll often
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


def main() -> int:
    timeout = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 2
    root = x11.XDefaultRootWindow(display)
    x, y, width, height = AREA
    deadline = time.monotonic() + timeout
    print("watching", flush=True)
    while time.monotonic() < deadline:
        image = x11.XGetImage(display, root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if image:
            seen = time.time()
            frame = image.contents
            size = frame.bytes_per_line * frame.height
            pixels = ctypes.string_at(frame.data, size)
            x11.XDestroyImage(image)
            if frame.bits_per_pixel == 32 and len(set(memoryview(pixels).cast("I")[::SAMPLE_STEP])) >= MIN_COLOURS:
                print(f"{seen * 1000:.0f}", flush=True)
                return 0
        time.sleep(POLL_SECONDS)
    return 1


if __name__ == "__main__":
    sys.exit(main())
