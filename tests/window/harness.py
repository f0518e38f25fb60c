"""The pieces of a window test: a private Xvfb display, the test host's window command with the
module under test, real pointer and key events through xdotool, and screenshots read pixel by
pixel. Standard library only. Every wait is bounded, every failure says what was expected, and
every process started here is ended on the way out."""

import fcntl
import json
import math
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

EDITOR_SIZE = (1095, 480)


class Failure(Exception):
    """A check that did not hold; the message says what was expected and what was seen."""


def require_tools(*names):
    for name, package in names:
        if shutil.which(name) is None:
            raise Failure(f"{name} is not installed; the test command installs it (Debian package {package})")


def wait_for(what, condition, timeout=5.0, interval=0.05):
    """Polls until condition() gives a true value and returns it; fails after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def end_process(process, grace=5.0):
    """Ends a process started here (in a session of its own) and everything it started."""
    if process is None or process.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


class Display:
    """A private Xvfb server on a free display number, chosen by the server itself.

    Servers that look for a free number at the same moment can take each other's socket away
    (the loser of a number removes the winner's socket file on its way to the next number), so
    the tests start their servers one at a time, and try again with a new server should one
    still come up unreachable."""

    def __init__(self, log_path, size=(1280, 800)):
        self.process, self.log = None, open(log_path, "wb")
        for attempt in range(3):
            with open(os.path.join(tempfile.gettempdir(), "velmora-window-tests-xvfb.lock"), "a") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                self.name = ":" + self._start(size)
                self.env = dict(os.environ, DISPLAY=self.name)
                if self._reachable():
                    return
            end_process(self.process)
        self.close()
        raise Failure(f"three Xvfb servers in a row could not be reached (see {log_path})")

    def _start(self, size):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_end)
        try:
            ready, _, _ = select.select([read_end], [], [], 15.0)
            number = os.read(read_end, 64).decode().strip() if ready else ""
        finally:
            os.close(read_end)
        if not number.isdigit():
            self.close()
            raise Failure(f"Xvfb did not start within 15 s (see {self.log.name})")
        return number

    def _reachable(self):
        try:
            return subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, capture_output=True,
                                  timeout=10.0).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        end_process(self.process)
        self.log.close()

    def run(self, *args, timeout=15.0):
        """Runs an X client on this display; fails with its message when it fails."""
        try:
            done = subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{' '.join(args)} did not finish within {timeout:g} s")
        if done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.decode(errors='replace').strip()}")
        return done.stdout


class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        # P6, whitespace-separated header fields, comments allowed, maxval 255.
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position) + 1
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        position += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure(f"the screenshot is not an 8-bit PPM (header {fields})")
        width, height = int(fields[1]), int(fields[2])
        rgb = data[position:position + width * height * 3]
        if len(rgb) != width * height * 3:
            raise Failure("the screenshot is shorter than its header says")
        return Image(width, height, rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, x, y, w, h):
        return [self.pixel(x + i, y + j) for j in range(h) for i in range(w)]

    def save_png(self, path):
        rows = b"".join(b"\x00" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                    + chunk(b"IEND", b""))


def colour_text(rgb):
    return "#%02x%02x%02x" % rgb


def near(rgb, wanted, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, wanted))


class Parameters:
    """The plug-in's parameter scheme as a host sees it, from the host tests' fixture: host index,
    name and range of each parameter ID, and the mapping of a normalised value to a plain one."""

    def __init__(self, fixture):
        tab, main = [], []
        with open(fixture, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                group, _, pid, name, start, end, interval, skew, default, text = line.rstrip("\n").split("\t")
                start, end, interval = float(start), float(end), float(interval)
                if skew.startswith("centre:"):
                    share = (float(skew.split(":")[1]) - start) / (end - start)
                    skew = math.log(0.5) / math.log(share)
                row = dict(id=pid, name=name, start=start, end=end, interval=interval, skew=float(skew),
                           default=float(default), text=text)
                (tab if group == "tab" else main).append(row)
        self.by_id = {}
        for t in range(4):
            for row in tab:
                self._add(dict(row, id=row["id"] + str(t), name=row["name"] + str(t)))
        for row in main:
            self._add(dict(row, name=row["name"] + "M"))

    def _add(self, row):
        row["index"] = len(self.by_id)
        self.by_id[row["id"]] = row

    def __getitem__(self, pid):
        if pid not in self.by_id:
            raise Failure(f"no parameter '{pid}' in the scheme")
        return self.by_id[pid]

    def to_plain(self, pid, normalised):
        p = self[pid]
        value = p["start"] + (p["end"] - p["start"]) * normalised ** (1.0 / p["skew"])
        if p["interval"] > 0:
            value = p["start"] + p["interval"] * int((value - p["start"]) / p["interval"] + 0.5)
        return min(max(value, p["start"]), p["end"])

    def to_normalised(self, pid, plain):
        p = self[pid]
        share = min(max((plain - p["start"]) / (p["end"] - p["start"]), 0.0), 1.0)
        return share ** p["skew"]


class Host:
    """velmora-host's window command: one JSON line answers each command."""

    def __init__(self, host, module, display, parameters, work, title, extra=()):
        self.parameters = parameters
        self.state_out = os.path.join(work, "state-at-exit.json")
        self.stderr = open(os.path.join(work, "host-stderr.txt"), "wb")
        self.process = subprocess.Popen(
            [host, "window", "--plugin", module, "--rate", "48000", "--block", "480", "--title", title,
             "--state-out", self.state_out, *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr, env=display.env,
            start_new_session=True)
        self.pending = b""
        self.ready = self._read_line(60.0, "the host's window to open")
        if not self.ready.get("ready"):
            raise Failure(f"the host did not open its window: {self.ready}")
        self.window = self.ready["window"]

    def _read_line(self, timeout, what):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"timed out after {timeout:g} s waiting for {what}")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure(f"the host exited ({self.process.wait()}) while waiting for {what}: "
                                  f"{self.stderr_text()}")
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr.name, "rb") as f:
            return f.read().decode(errors="replace").strip()[-2000:]

    def command(self, line, timeout=15.0):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        reply = self._read_line(timeout, f"the answer to '{line}'")
        if not reply.get("ok"):
            raise Failure(f"the host refused '{line}': {reply.get('error', reply)}")
        return reply

    def refuses(self, line, wanted):
        """A command the host must answer with an error that says what was wrong."""
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        reply = self._read_line(15.0, f"the answer to '{line}'")
        if reply.get("ok") or wanted not in reply.get("error", ""):
            raise Failure(f"the host answered '{line}' with {reply}; wanted an error saying '{wanted}'")

    def get(self, pid):
        """The plain value of a parameter, from the normalised value the host reads."""
        p = self.parameters[pid]
        reply = self.command(f"get {p['index']}")
        if reply["name"] != p["name"]:
            raise Failure(f"host index {p['index']} is '{reply['name']}', not '{p['name']}' ({pid})")
        return self.parameters.to_plain(pid, reply["value"])

    def text(self, pid):
        return self.command(f"get {self.parameters[pid]['index']}")["text"]

    def set(self, pid, plain):
        """Sets a parameter to a plain value, as the host's automation does."""
        p = self.parameters[pid]
        self.command(f"set {p['index']} {self.parameters.to_normalised(pid, plain)!r}")

    def values(self):
        """Every parameter's plain value, by ID, through the host's state-out."""
        path = self.state_out + ".now"
        self.command(f"state-out {path}")
        return self._values_from(path)

    def state_values(self):
        """Every parameter's plain value, by ID, from the state the plug-in gives the host."""
        reply = self.command("state-values")
        if reply["root"] != "Velmora":
            raise Failure(f"the plug-in's state has the root <{reply['root']}>")
        return reply["values"]

    def _values_from(self, path):
        with open(path, encoding="utf-8") as f:
            listed = json.load(f)["parameters"]
        # A VST3 host also lists the wrapper's own parameters after the plug-in's.
        ids = {p["index"]: p["id"] for p in self.parameters.by_id.values()}
        return {ids[e["index"]]: self.parameters.to_plain(ids[e["index"]], e["value"]) for e in listed
                if e["index"] in ids}

    def quit(self):
        """Asks the host to close the editor and exit; returns the values it wrote at exit."""
        reply = self.command("quit", timeout=30.0)
        if not reply.get("quit"):
            raise Failure(f"the host did not confirm quitting: {reply}")
        code = self.process.wait(timeout=30.0)
        if code != 0:
            raise Failure(f"the host exited with {code} after quit: {self.stderr_text()}")
        return self._values_from(self.state_out)

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(timeout=10.0)
            except (OSError, subprocess.TimeoutExpired):
                pass
        end_process(self.process)
        self.stderr.close()


class Session:
    """One module under test in one window on one display, with its work and artefact folders."""

    def __init__(self, args, name):
        self.label = f"{args.format.lower()}-{name}"
        self.work = os.path.join(args.work, self.label)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        os.makedirs(args.artefacts, exist_ok=True)
        self.artefacts = args.artefacts
        for name in os.listdir(self.artefacts):
            if name.startswith(self.label + "-"):
                os.remove(os.path.join(self.artefacts, name))
        self.parameters = Parameters(args.fixture)
        self.display = self.host = None

        # The editor may create folders beside its module: give it a copy of its own.
        source = os.path.abspath(args.plugin)
        self.module = os.path.join(self.work, "modules", os.path.basename(source.rstrip("/")))
        if os.path.isdir(source):
            shutil.copytree(source, self.module, symlinks=True)
        else:
            os.makedirs(os.path.dirname(self.module))
            shutil.copy2(source, self.module)

        self.title = f"velmora window test {self.label} {os.getpid()}"
        try:
            self.display = Display(os.path.join(self.work, "xvfb.log"))
            self.host = Host(args.host, self.module, self.display, self.parameters, self.work, self.title)
            self.window = self.host.window
            self.opened = time.monotonic()
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.host is not None:
            self.host.close()
        if self.display is not None:
            self.display.close()

    # --- the window -----------------------------------------------------------------------

    def find_window(self):
        """The window as xdotool finds it by its title, once it is mapped."""
        out = self.display.run("xdotool", "search", "--sync", "--onlyvisible", "--name", self.title, timeout=20.0)
        ids = [int(w) for w in out.split()]
        if self.window not in ids:
            raise Failure(f"xdotool found windows {ids} named '{self.title}', not the host's {self.window}")
        return self.window

    def bounds(self):
        """The window's area on the screen, as the host reports it."""
        info = self.host.command("info")
        return info["x"], info["y"], info["width"], info["height"]

    def geometry(self):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(self.window)).decode()
        fields = dict(line.split("=", 1) for line in out.split())
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

    def screenshot(self):
        return Image.from_ppm(self.display.run("import", "-window", str(self.window), "-depth", "8", "ppm:-", timeout=20.0))

    def settled_screenshot(self, timeout=10.0):
        """A screenshot once two taken in a row agree (what was drawn has been drawn)."""
        last = [self.screenshot()]

        def settled():
            time.sleep(0.15)
            now = self.screenshot()
            same = now.rgb == last[0].rgb
            last[0] = now
            return now if same else None

        return wait_for("the window to stop changing", settled, timeout, 0.0)

    def after_splash(self):
        """Waits until the framework's splash logo (2 s, then a 2 s fade) has left the editor."""
        left = self.opened + 4.8 - time.monotonic()
        if left > 0:
            time.sleep(left)

    def save(self, image, name):
        path = os.path.join(self.artefacts, f"{self.label}-{name}.png")
        image.save_png(path)
        return path

    # --- real X input ---------------------------------------------------------------------

    def move(self, x, y):
        self.display.run("xdotool", "mousemove", "--window", str(self.window), "--sync", str(x), str(y))

    def press(self, x, y, button=1):
        self.move(x, y)
        self.display.run("xdotool", "mousedown", str(button))

    def release(self, button=1):
        self.display.run("xdotool", "mouseup", str(button))

    def click(self, x, y, button=1):
        self.move(x, y)
        self.display.run("xdotool", "click", str(button))

    def drag(self, start, end, steps=12):
        """Presses at start, moves to end in steps, and leaves the button down."""
        self.press(*start)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(0.02)

    def type(self, text):
        self.display.run("xdotool", "type", "--delay", "30", text, timeout=30.0)

    def key(self, *names):
        self.display.run("xdotool", "key", *names)

    # --- the host's view ------------------------------------------------------------------

    def wait_for_value(self, pid, wanted, timeout=5.0, tolerance=1e-6):
        seen = [None]

        def reached():
            seen[0] = self.host.get(pid)
            return abs(seen[0] - wanted) <= tolerance

        try:
            wait_for(f"{pid} to become {wanted:g}", reached, timeout)
        except Failure:
            raise Failure(f"{pid} is {seen[0]:g} through the host after {timeout:g} s; wanted {wanted:g}")
