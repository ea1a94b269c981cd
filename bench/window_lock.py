#!/usr/bin/env python3
"""How long locking and the next unlock take in the window, as the user sees them.

Runs under a virtual display (bench/window-lock starts one). Records are made once per program
with `corvelle-probe commands` (a passphrase and a year of monthly statements). Each start of a
program: the lock screen is painted, the passphrase typed and the Statements screen painted
(both kept as reference frames), which times
  first   the first unlock after the start: Enter pressed -> the Statements screen painted (the
          first frame alike the one it settles on)
then CYCLES times, some seconds apart (as a user works a while before locking):
  lock    "Lock" clicked -> the lock screen painted (the first frame alike the lock screen
          seen at start)
  unlock  at once, the passphrase typed and Enter pressed -> the Statements screen painted
          (the first frame alike the Statements screen seen after the first unlock)
Several programs given are started in turn, so that a before and an after are measured
interleaved. At the end of each start, the resident and proportional sizes of the program and
of its web processes are printed (after the last unlock, once the window has settled).
Keys and clicks are sent through the X server's test extension (XTest), to the window as
GTK opens it, unmanaged at the top-left corner: 1280 x 820, "Lock" at the sidebar's foot.
WINDOW_LOCK_SHOT=PREFIX saves PREFIX-lock.png and PREFIX-open.png of the first start, to look at.
"""

import base64
import ctypes
import ctypes.util
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_start import Screen, blank_colour, same, save_png, stop  # noqa: E402

WIDTH, HEIGHT = 1280, 820
PASSPHRASE = "quiet lantern orchard 7291 tide"
LOCK = (120, 782)  # "Lock" at the foot of the sidebar (a point inside it)
SETTLE_SECS = 3.0
LIMIT_SECS = 30.0
GAP_SECS = float(os.environ.get("WINDOW_LOCK_GAP", "10"))  # between an unlock and the next lock


class Input:
    """Clicks and keys through XTest, on the screen's own display connection."""

    def __init__(self, screen):
        self.x11 = screen.x11
        self.display = screen.display
        xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                              ctypes.c_ulong]
        self.xtst = xtst
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]

    def keycode(self, char):
        name = {" ": "space", "\n": "Return"}.get(char, char)
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if not code:
            sys.exit(f"window_lock: no key for {char!r}")
        return code

    def type(self, text):
        for char in text:
            code = self.keycode(char)
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)


def make_records(probe, folder, env):
    """A passphrase and twelve monthly statements of one account."""
    lines = [{"cmd": "create_vault", "payload": {"passphrase": PASSPHRASE, "startNew": True}}]
    for month in range(1, 13):
        rows = ["Date,Description,Amount"]
        for day in range(1, 29):
            rows.append(f"2025-{month:02d}-{day:02d},GROCER MARKET {day:04d} NORTH,-{day * 3 + month}.{day:02d}")
        rows.append(f"2025-{month:02d}-28,PAYROLL NORTHWIND,2450.00")
        data = base64.b64encode(("\n".join(rows) + "\n").encode()).decode()
        lines.append({"cmd": "import_file", "payload": {"name": f"2025-{month:02d}.csv", "dataB64": data}})
    lines.append({"cmd": "lock", "payload": {}})
    text = "".join(json.dumps(line) + "\n" for line in lines)
    done = subprocess.run([probe, "commands"], input=text, capture_output=True, text=True,
                          env=dict(env, VAULT_DIR=folder), timeout=120)
    answers = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{\"ok\"")]
    if done.returncode != 0 or len(answers) != len(lines) or not all(a["ok"] for a in answers):
        sys.exit(f"window_lock: the records could not be made: {done.stdout[-400:]} {done.stderr[-400:]}")


def wait_settled(screen, limit=LIMIT_SECS):
    """The frame once the screen has stayed alike for SETTLE_SECS and shows more than a colour."""
    start = time.monotonic()
    last, since = screen.grab(WIDTH, HEIGHT), start
    while time.monotonic() - start < limit:
        time.sleep(0.05)
        frame = screen.grab(WIDTH, HEIGHT)
        now = time.monotonic()
        if not same(frame, last):
            last, since = frame, now
        elif now - since > SETTLE_SECS and not blank_colour(frame):
            return frame
    return None


def wait_settled_timed(screen, start, limit=LIMIT_SECS):
    """As wait_settled, and the seconds from `start` to the first frame alike the settled one."""
    frames = []
    last, since = None, time.monotonic()
    while time.monotonic() - start < limit:
        frame = screen.grab(WIDTH, HEIGHT)
        now = time.monotonic()
        frames.append((now, frame))
        if last is None or not same(frame, last):
            last, since = frame, now
        elif now - since > SETTLE_SECS and not blank_colour(frame):
            first = next(t for t, f in frames if same(f, frame))
            return frame, first - start
        time.sleep(0.01)
    return None, None


def wait_for(screen, reference, start):
    """Seconds from `start` to the first frame alike `reference` (None past LIMIT_SECS)."""
    while True:
        frame = screen.grab(WIDTH, HEIGHT)
        now = time.monotonic()
        if same(frame, reference):
            return now - start
        if now - start > LIMIT_SECS:
            return None
        time.sleep(0.005)


def group_memory(pgid):
    """(name, resident kB, proportional kB, private kB) of each process of the group."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            if int(stat[stat.rindex(")") + 2:].split()[2]) != pgid:
                continue
            rss = pss = private = 0
            with open(f"/proc/{entry}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss = int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss = int(line.split()[1])
                    elif line.startswith("Private_"):
                        private += int(line.split()[1])
            out.append((name, rss, pss, private))
        except (OSError, ValueError, IndexError):
            continue
    return out


def one_start(screen, keys, program, env, cycles, shot):
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    locks, unlocks, memory = [], [], []
    first = None
    try:
        lock_screen = wait_settled(screen)
        if lock_screen is None:
            return first, locks, unlocks, memory, "no lock screen"
        keys.type(PASSPHRASE)
        start = time.monotonic()
        keys.type("\n")
        statements, first = wait_settled_timed(screen, start)
        if statements is None or same(statements, lock_screen):
            return None, locks, unlocks, memory, "the first unlock showed no Statements screen"
        if shot:
            save_png(screen, WIDTH, HEIGHT, f"{shot}-open.png")
        for _ in range(cycles):
            time.sleep(GAP_SECS)
            start = time.monotonic()
            keys.click(*LOCK)
            locked = wait_for(screen, lock_screen, start)
            locks.append(locked)
            if locked is None:
                return first, locks, unlocks, memory, "the lock screen was not painted"
            keys.type(PASSPHRASE)
            start = time.monotonic()
            keys.type("\n")
            opened = wait_for(screen, statements, start)
            unlocks.append(opened)
            if opened is None:
                if shot:
                    save_png(screen, WIDTH, HEIGHT, f"{shot}-stuck.png")
                return first, locks, unlocks, memory, "the Statements screen was not painted"
        if shot:
            keys.click(*LOCK)
            time.sleep(2)
            save_png(screen, WIDTH, HEIGHT, f"{shot}-lock.png")
            keys.type(PASSPHRASE + "\n")
        time.sleep(GAP_SECS)
        memory = group_memory(proc.pid)
        return first, locks, unlocks, memory, None
    finally:
        stop(proc)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: window_lock.py PROBE RUNS CYCLES PROGRAM...")
    probe = os.path.abspath(sys.argv[1])
    runs, cycles = int(sys.argv[2]), int(sys.argv[3])
    programs = [os.path.abspath(p) for p in sys.argv[4:]]
    screen = Screen()
    screen.share(WIDTH, HEIGHT)
    keys = Input(screen)
    results = {p: ([], [], [], []) for p in programs}
    with tempfile.TemporaryDirectory(prefix="corvelle-lock.") as scratch:
        envs = {}
        for i, program in enumerate(programs):
            home = os.path.join(scratch, str(i))
            env = dict(os.environ)
            for name in ("home", "data", "cache", "config", "runtime", "records"):
                os.makedirs(os.path.join(home, name), mode=0o700)
            env.update(HOME=f"{home}/home", XDG_DATA_HOME=f"{home}/data",
                       XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config",
                       XDG_RUNTIME_DIR=f"{home}/runtime", VAULT_DIR=f"{home}/records/vault",
                       NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            make_records(probe, env["VAULT_DIR"], env)
            envs[program] = env
        fmt = lambda t: "never" if t is None else f"{t:.3f}"
        for run in range(runs):
            for i, program in enumerate(programs):
                shot = os.environ.get("WINDOW_LOCK_SHOT") if run == 0 else None
                if shot and len(programs) > 1:
                    shot = f"{shot}-{i}"
                first, locks, unlocks, memory, failed = one_start(screen, keys, program, envs[program],
                                                                  cycles, shot)
                results[program][0].extend(t for t in locks if t is not None)
                results[program][1].extend(t for t in unlocks if t is not None)
                if first is not None:
                    results[program][3].append(first)
                web = [m for m in memory if m[0].startswith("WebKitWebProces")]
                results[program][2].append((len(web), sum(m[1] for m in web), sum(m[2] for m in web),
                                            sum(m[2] for m in memory)))
                print(f"{program} start {run + 1}: first unlock -> Statements painted {fmt(first)} s; "
                      f"lock -> lock screen painted "
                      f"{' '.join(fmt(t) for t in locks)} s; unlock -> Statements painted "
                      f"{' '.join(fmt(t) for t in unlocks)} s; web processes {len(web)}, "
                      f"RSS {sum(m[1] for m in web) // 1024} MB, PSS {sum(m[2] for m in web) // 1024} MB "
                      f"(each RSS/PSS/private MB: {', '.join(f'{m[1] // 1024}/{m[2] // 1024}/{m[3] // 1024}' for m in web)}); "
                      f"all processes PSS {sum(m[2] for m in memory) // 1024} MB"
                      + (f"; FAILED: {failed}" if failed else ""), flush=True)
    print()
    print("program | lock -> lock screen painted, min / median (n) | unlock -> Statements painted, "
          "min / median (n) | first unlock after start, min / median (n) | web processes, PSS MB | "
          "all, PSS MB")
    for program in programs:
        locks, unlocks, memory, firsts = results[program]
        cell = lambda xs: f"{min(xs):.3f} / {statistics.median(xs):.3f} s ({len(xs)})" if xs else "none"
        mem = [m for m in memory if m[0]]
        web = f"{statistics.median(m[2] for m in mem) / 1024:.0f}" if mem else "?"
        allp = f"{statistics.median(m[3] for m in mem) / 1024:.0f}" if mem else "?"
        print(f"{program} | {cell(locks)} | {cell(unlocks)} | {cell(firsts)} | {web} | {allp}")


if __name__ == "__main__":
    main()
