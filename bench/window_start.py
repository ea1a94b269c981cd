#!/usr/bin/env python3
"""How long the window takes from the program's start to its painted lock screen.

Runs under a virtual display (bench/window-start starts one): starts the program RUNS times in a
scratch home, grabs the screen every few milliseconds and reports, per run, when the window first
showed anything, what blank colours it showed before its page, and when the lock screen was
painted (the first frame that matches the screen once it has stopped changing, which must be more
than one colour). The first start in a
fresh home fills caches and is reported apart; the median is over the later starts.
WINDOW_START_SHOT=FILE.png saves the screen at the end of the last start, to look at.
"""

import ctypes
import ctypes.util
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import struct
import time
import zlib

STEP = 8  # sample every 8th pixel of every 8th row: enough to see text, cheap to compare
SETTLE_SECS = 4.0  # the screen after this long is the painted lock screen
LIMIT_SECS = 40.0


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class ShmSegmentInfo(ctypes.Structure):
    _fields_ = [
        ("shmseg", ctypes.c_ulong),
        ("shmid", ctypes.c_int),
        ("shmaddr", ctypes.c_void_p),
        ("readOnly", ctypes.c_int),
    ]


class Screen:
    ZPIXMAP = 2
    ALL_PLANES = 0xFFFFFFFF

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage = None  # a macro; the image's own destroy function is used instead
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("window_start: no display (run bench/window-start, which starts one)")
        self.root = x11.XDefaultRootWindow(self.display)
        self.shared = None

    def share(self, width, height):
        """Grabs through the X server's shared-memory extension from now on: the server copies
        the screen into memory both processes see, instead of sending megabytes over its socket
        for the poller to copy again (which took most of a core at this rate, on the cores the
        program being measured runs on). Stays with plain grabs where the extension is missing."""
        try:
            xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")
            libc = ctypes.CDLL(None, use_errno=True)
        except OSError:
            return
        xext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
        if not xext.XShmQueryExtension(self.display):
            return
        x11 = self.x11
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x11.XDefaultVisual.restype = ctypes.c_void_p
        x11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        screen = x11.XDefaultScreen(self.display)
        info = ShmSegmentInfo()
        xext.XShmCreateImage.restype = ctypes.POINTER(XImage)
        xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint,
                                         ctypes.c_int, ctypes.c_char_p,
                                         ctypes.POINTER(ShmSegmentInfo), ctypes.c_uint,
                                         ctypes.c_uint]
        image = xext.XShmCreateImage(self.display, x11.XDefaultVisual(self.display, screen),
                                     x11.XDefaultDepth(self.display, screen), self.ZPIXMAP, None,
                                     ctypes.byref(info), width, height)
        if not image or image.contents.bits_per_pixel != 32:
            return
        im = image.contents
        size = im.bytes_per_line * im.height
        libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        libc.shmat.restype = ctypes.c_void_p
        libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0
        shmid = libc.shmget(IPC_PRIVATE, size, IPC_CREAT | 0o600)
        if shmid < 0:
            return
        address = libc.shmat(shmid, None, 0)
        if address in (None, ctypes.c_void_p(-1).value):
            libc.shmctl(shmid, IPC_RMID, None)
            return
        info.shmid, info.shmaddr, info.readOnly = shmid, address, 0
        im.data = address
        xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(ShmSegmentInfo)]
        attached = xext.XShmAttach(self.display, ctypes.byref(info))
        x11.XSync(self.display, 0)
        # Marked for removal at once: it goes when both processes have let go of it.
        libc.shmctl(shmid, IPC_RMID, None)
        if not attached:
            return
        xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XImage),
                                      ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        pixels = memoryview((ctypes.c_char * size).from_address(address)).cast("B").cast("I")
        self.shared = (xext, image, info, pixels, im.bytes_per_line // 4, width, height)

    def grab(self, width, height):
        """Every STEP-th pixel of every STEP-th row of the top-left width x height area, as
        32-bit pixel values packed in bytes (cheap to compare whole)."""
        if self.shared and self.shared[5:] == (width, height):
            xext, image, _, pixels, per_row, _, _ = self.shared
            if not xext.XShmGetImage(self.display, self.root, image, 0, 0, self.ALL_PLANES):
                return b""
            return b"".join(pixels[y * per_row:y * per_row + width:STEP].tobytes()
                            for y in range(0, height, STEP))
        image = self.x11.XGetImage(self.display, self.root, 0, 0, width, height, self.ALL_PLANES,
                                   self.ZPIXMAP)
        if not image:
            return b""
        im = image.contents
        if im.bits_per_pixel != 32:
            sys.exit("window_start: the display must have 24-bit colour in 32-bit pixels")
        pixels = memoryview(ctypes.string_at(im.data, im.bytes_per_line * im.height)).cast("I")
        per_row = im.bytes_per_line // 4
        out = b"".join(pixels[y * per_row:y * per_row + im.width:STEP].tobytes()
                       for y in range(0, im.height, STEP))
        self.x11.XFree(ctypes.c_void_p(im.data))
        self.x11.XFree(image)
        return out


def save_png(screen, width, height, path):
    """The whole screen as it is now, as a PNG file to look at."""
    image = screen.x11.XGetImage(screen.display, screen.root, 0, 0, width, height,
                                 Screen.ALL_PLANES, Screen.ZPIXMAP)
    im = image.contents
    raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    rows = bytearray()
    for y in range(height):
        line = raw[y * im.bytes_per_line:y * im.bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows += b"\0" + rgb
    screen.x11.XFree(ctypes.c_void_p(im.data))
    screen.x11.XFree(image)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        out.write(chunk(b"IEND", b""))


def values(frame):
    return memoryview(frame).cast("I").tolist()


def hex_colour(pixel):
    return "#%06x" % (pixel & 0xFFFFFF)


def same(a, b, tolerance=0.005):
    """Frames that differ in at most half a percent of their samples (a text caret blinks)."""
    if len(a) != len(b) or not a:
        return False
    if a == b:
        return True
    differ = sum(1 for x, y in zip(values(a), values(b)) if x != y)
    return differ <= tolerance * len(a) / 4


def blank_colour(frame, share=0.99):
    """The colour that covers `share` of a frame (by default: one colour all over), else None."""
    counts = {}
    for v in values(frame):
        counts[v] = counts.get(v, 0) + 1
    top, n = max(counts.items(), key=lambda kv: kv[1])
    return hex_colour(top) if n >= share * len(frame) / 4 else None


def one_start(screen, program, env, width, height, shot=None):
    frames = []  # (seconds since start, sampled frame)
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    last_check = 0.0
    try:
        while True:
            now = time.monotonic() - start
            frames.append((now, screen.grab(width, height)))
            if now > LIMIT_SECS or proc.poll() is not None:
                break
            # Done once the window shows something and has stayed alike for SETTLE_SECS.
            if now - last_check > 0.5:
                last_check = now
                latest = frames[-1][1]
                if latest != frames[0][1] and not blank_colour(latest) \
                        and now - last_change(frames) > SETTLE_SECS:
                    break
            time.sleep(0.01)
        if shot:
            save_png(screen, width, height, shot)
    finally:
        stop(proc)

    if proc.returncode not in (None, 0, -signal.SIGTERM) and len(frames) < 3:
        sys.exit(f"window_start: {program} ended with {proc.returncode} before showing a window")
    empty = frames[0][1]
    settled = frames[-1][1]
    shown = next((t for t, f in frames if f != empty), None)
    painted = None
    if not blank_colour(settled):
        painted = next((t for t, f in frames if f != empty and same(f, settled)), None)
    blanks = []
    for t, f in frames:
        if painted is not None and t >= painted:
            break
        if f == empty:
            continue
        colour = blank_colour(f)
        if colour and colour not in blanks:
            blanks.append(colour)
    return shown, painted, blanks, blank_colour(settled, 0), len(frames)


def stop(proc):
    """Ends the program and every process of its group (WebKit's helpers among them)."""
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            os.killpg(proc.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    os.killpg(proc.pid, signal.SIGKILL)


def last_change(frames):
    """When the screen last changed by more than a caret's blink."""
    last = frames[-1][1]
    for t, f in reversed(frames):
        if not same(f, last):
            return t
    return frames[0][0]


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    width, height = 1280, 820
    screen = Screen()
    screen.share(width, height)
    with tempfile.TemporaryDirectory(prefix="corvelle-start.") as scratch:
        env = dict(os.environ)
        for name in ("home", "data", "cache", "config", "runtime", "records"):
            os.makedirs(os.path.join(scratch, name), mode=0o700)
        env.update(HOME=f"{scratch}/home", XDG_DATA_HOME=f"{scratch}/data",
                   XDG_CACHE_HOME=f"{scratch}/cache", XDG_CONFIG_HOME=f"{scratch}/config",
                   XDG_RUNTIME_DIR=f"{scratch}/runtime", VAULT_DIR=f"{scratch}/records",
                   NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        later = []
        for run in range(runs + 1):
            shot = os.environ.get("WINDOW_START_SHOT") if run == runs else None
            shown, painted, blanks, settled, count = one_start(screen, program, env, width, height,
                                                               shot)
            label = "first start (fresh home)" if run == 0 else f"start {run}"
            fmt = lambda t: "never" if t is None else f"{t:.3f} s"
            print(f"{label}: window shown {fmt(shown)}, lock screen painted {fmt(painted)}, "
                  f"blank colours before it: {', '.join(blanks) or 'none'}, main colour "
                  f"{settled} ({count} frames)", flush=True)
            if run > 0 and painted is not None:
                later.append(painted)
        if later:
            print(f"median start to painted lock screen over {len(later)} starts: "
                  f"{statistics.median(later):.3f} s")


if __name__ == "__main__":
    main()
