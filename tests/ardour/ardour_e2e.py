#!/usr/bin/env python3
"""Velmora inside Ardour 7, headless, from scan to a reloaded render.

    ardour_e2e.py --format vst3 --module .../VST3/Velmora.vst3
    ardour_e2e.py --format vst2 --module .../VST/Velmora.so

Steps, each in its own Ardour process (Ardour 7.3 may crash when one process both
bounces MIDI and exports, and it only reads plug-ins from its scan cache):
  1. scan the module with Ardour's own scanner into a private cache,
  2. create a session: MIDI track with Velmora, parameters set, notes, saved,
  3. render it,
  4. reload it in a new process, read the parameters back, save it as a new snapshot,
  5. render that snapshot.
Each render is analysed (pitch and silence at the note times, both tabs heard), and the
two renders' sample data must be identical.

Renders go through Ardour's export from Lua rather than ardour7-export: ardour7-export
starts its export on a block grid that moves between runs (by 256 or 16 samples, one run
in eight or so), and Velmora takes a block's MIDI at the block's start, so two exports of
one session would differ although the plug-in did the same.

Exit codes: 0 passed, 1 failed, 77 skipped (Ardour is not installed).
"""

import argparse
import array
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
PLUGIN_NAME = "Velmora"
RATE = 48000
ATTEMPTS = 3          # tries of one Ardour step that crashes
STEP_TIMEOUT = 120    # seconds; a hung step counts as a crash

# Parameter host indices: tab t parameter p is 47 t + p, main parameter j is 188 + j.
TAB_PARAMS, MAIN_PARAMS = 47, 14
OCTAVE, TOP_NOTE, BOTTOM_NOTE, TAB_ON_OFF = 10, 40, 41, 42


def tab_param(tab, p):
    return TAB_PARAMS * tab + p


def normalised(value, start, end):
    return (value - start) / (end - start)


# Tab 0 keeps the keys up to 63, tab 1 (switched on) takes 64 and above and plays an
# octave higher, so every note's pitch says which tab played it. Ardour takes and reports
# plug-in parameters normalised; these ranges are linear.
# (index, plain value, normalised value, display name)
SETTINGS = [
    (tab_param(1, TAB_ON_OFF), 1, normalised(1, 0, 1), "Tab On/Off1"),
    (tab_param(0, TOP_NOTE), 63, normalised(63, 0, 127), "Top Note0"),
    (tab_param(1, BOTTOM_NOTE), 64, normalised(64, 0, 127), "Bottom Note1"),
    (tab_param(1, OCTAVE), 1, normalised(1, -2, 2), "Octave1"),
]
# Names at a few more indices pin the host's parameter order to the scheme.
NAMES = {0: "Wave Shape L0", 46: "Portamento Time0", 47: "Wave Shape L1",
         187: "Portamento Time3", 188: "Mod Wheel TargetM", 192: "Filter FrequencyM",
         200: "VolumeM", 201: "On/OffM"}
NAMES.update({idx: name for idx, _, _, name in SETTINGS})

TEMPO = 120.0         # Ardour's default tempo for a new session
END_BEATS = 10
VELOCITY = 100
# (start beat, length in beats, note)
NOTES = [(1, 2, 57), (4, 2, 69), (7, 2, 57), (7, 2, 69)]


def note_hz(note, octave=0):
    return 440.0 * 2.0 ** ((note - 69) / 12.0 + octave)


F_TAB0 = note_hz(57)              # 220 Hz: note 57 on tab 0
F_TAB1 = note_hz(69, octave=1)    # 880 Hz: note 69 on tab 1, one octave up
# What would sound if the key ranges did not separate the tabs.
F_LEAK0 = note_hz(57, octave=1)   # note 57 on tab 1
F_LEAK1 = note_hz(69)             # note 69 on tab 0


def beat_sec(b):
    return b * 60.0 / TEMPO


class Failure(Exception):
    pass


def log(msg):
    print(msg, flush=True)


# ---------------------------------------------------------------- Ardour install

def find_ardour():
    """Returns (lua, libdir) or raises Failure with the reason it is missing."""
    lua = shutil.which("ardour7-lua")
    if not lua:
        raise Failure("ardour7-lua not on PATH (Debian package 'ardour' not installed)")
    candidates = ["/usr/lib/ardour7", "/usr/lib/x86_64-linux-gnu/ardour7"]
    try:
        listing = subprocess.run(["dpkg", "-L", "ardour"], capture_output=True, text=True).stdout
        candidates += [os.path.dirname(p) for p in listing.split() if p.endswith("/ardour-vst3-scanner")]
    except OSError:
        pass
    for d in candidates:
        if all(os.access(os.path.join(d, s), os.X_OK) for s in ("ardour-vst3-scanner", "ardour-vst-scanner")):
            return lua, d
    raise Failure("Ardour's plug-in scanners (ardour-vst3-scanner, ardour-vst-scanner) not found")


# ---------------------------------------------------------------- running steps

class Runner:
    def __init__(self, env, workdir):
        self.env = env
        self.workdir = workdir
        self.crashes = []

    def run(self, name, cmd, prepare=None, check=None):
        """Runs one Ardour step; a crash (signal, hang) is reported and retried."""
        for attempt in range(1, ATTEMPTS + 1):
            if prepare:
                prepare()
            started = time.monotonic()
            proc = subprocess.Popen(cmd, env=self.env, cwd=self.workdir, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, errors="replace",
                                    start_new_session=True)
            try:
                out, _ = proc.communicate(timeout=STEP_TIMEOUT)
                rc = proc.returncode
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                out, _ = proc.communicate()
                rc = None
            took = time.monotonic() - started
            crashed = rc is None or rc < 0 or rc >= 128
            if not crashed:
                log(f"[{name}] exit {rc} after {took:.1f} s")
                if rc != 0:
                    said = [l[9:] for l in out.splitlines() if l.startswith("E2E FAIL\t")]
                    raise Failure(f"{name}: exit code {rc}" + (f": {said[0]}" if said else "") + f"\n{tail(out)}")
                if check:
                    check(out)
                return out
            what = "hung (killed after %d s)" % STEP_TIMEOUT if rc is None else describe_rc(rc)
            self.crashes.append(f"{name} attempt {attempt}: {what}")
            log(f"[{name}] CRASH on attempt {attempt}/{ATTEMPTS}: Ardour {what}\n{tail(out)}")
        raise Failure(f"{name}: Ardour crashed on all {ATTEMPTS} attempts")


def describe_rc(rc):
    sig = -rc if rc < 0 else rc - 128
    try:
        return f"died of signal {sig} ({signal.Signals(sig).name})"
    except ValueError:
        return f"exit code {rc}"


def tail(text, lines=25):
    return "\n".join("    | " + l for l in text.strip().splitlines()[-lines:])


def records(out, key):
    """The script's "E2E KEY\tfield..." lines for one key."""
    rows = []
    for line in out.splitlines():
        if line.startswith("E2E "):
            fields = line[4:].split("\t")
            if fields[0] == "FAIL":
                raise Failure("Ardour script: " + "\t".join(fields[1:]))
            if fields[0] == key:
                rows.append(fields[1:])
    return rows


def single(out, key):
    rows = records(out, key)
    if len(rows) != 1:
        raise Failure(f"expected one {key} line from the Ardour script, got {len(rows)}")
    return rows[0]


def require_done(out):
    records(out, "")   # raises on FAIL
    if not records(out, "DONE"):
        raise Failure("Ardour script did not finish:\n" + tail(out))


# ---------------------------------------------------------------- scanning

def scan(module, fmt, libdir, env):
    """Fills Ardour's private plug-in cache with the module and checks that it took."""
    binary = module
    if fmt == "vst3":
        binary = os.path.join(module, "Contents", "x86_64-linux", PLUGIN_NAME + ".so")
    if not os.path.isfile(binary):
        raise Failure(f"module not built: {binary}")
    # Ardour ignores a cache entry unless it is newer than the module at one-second resolution.
    built = max(int(os.stat(p).st_mtime) for p in (module, binary))
    while int(time.time()) <= built:
        time.sleep(0.2)
    scanner = os.path.join(libdir, "ardour-vst3-scanner" if fmt == "vst3" else "ardour-vst-scanner")
    res = subprocess.run([scanner, "-f", "-q", module], env=env, capture_output=True, text=True,
                         errors="replace", timeout=STEP_TIMEOUT)
    log(f"[scan] {os.path.basename(scanner)} exit {res.returncode}")
    if res.returncode != 0:
        raise Failure(f"scanner exit code {res.returncode}\n{tail(res.stdout + res.stderr)}")
    cache_dir = os.path.join(env["XDG_CACHE_HOME"], "ardour7", "vst")
    suffix = ".v3i" if fmt == "vst3" else ".v2i"
    entries = [os.path.join(cache_dir, f) for f in os.listdir(cache_dir) if f.endswith(suffix)] \
        if os.path.isdir(cache_dir) else []
    for path in entries:
        text = open(path, encoding="utf-8", errors="replace").read()
        if f'"{module}"' in text:
            if f'name="{PLUGIN_NAME}"' not in text:
                raise Failure(f"scan of {module} found no plug-in named {PLUGIN_NAME}:\n{text}\n"
                              + tail(res.stdout + res.stderr))
            if int(os.stat(path).st_mtime) <= built:
                raise Failure("scan cache entry is not newer than the module; Ardour would ignore it")
            log(f"[scan] cache entry {os.path.basename(path)} lists {PLUGIN_NAME}")
            return
    raise Failure(f"scanner wrote no cache entry for {module}\n{tail(res.stdout + res.stderr)}")


# ---------------------------------------------------------------- WAV analysis

def read_wav(path):
    """Returns (rate, channels, data bytes, samples as floats per channel)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise Failure(f"{path}: not a WAV file")
    fmt = data = None
    pos = 12
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise Failure(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (3, 0xFFFE) or bits != 32:
        raise Failure(f"{path}: expected 32-bit float samples, format tag {tag}, {bits} bits")
    samples = array.array("f")
    samples.frombytes(data[:len(data) - len(data) % 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return rate, channels, data, [samples[c::channels] for c in range(channels)]


def rising_zero_crossing_hz(x, rate):
    """Fundamental of a clean periodic signal from its interpolated rising zero crossings."""
    times = []
    for i in range(1, len(x)):
        a, b = x[i - 1], x[i]
        if a < 0.0 <= b:
            times.append(i - 1 + a / (a - b))
    if len(times) < 3:
        return 0.0
    return (len(times) - 1) * rate / (times[-1] - times[0])


def amplitude_at(x, rate, hz):
    """Amplitude of the component at hz (Hann-windowed single-bin DFT, Goertzel)."""
    n = len(x)
    w = 2.0 * math.pi * hz / rate
    coeff = 2.0 * math.cos(w)
    s1 = s2 = 0.0
    wsum = 0.0
    for i, v in enumerate(x):
        h = 0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))
        wsum += h
        s0 = v * h + coeff * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return 2.0 * math.sqrt(max(power, 0.0)) / wsum


def peak(x):
    return max((abs(v) for v in x), default=0.0)


def window(ch, rate, t0, t1):
    return ch[int(round(t0 * rate)):int(round(t1 * rate))]


def analyse(path, label, expected_frames):
    """Checks one render against the note list; returns its data bytes."""
    rate, channels, data, chans = read_wav(path)
    problems = []
    if rate != RATE or channels != 2:
        raise Failure(f"{label}: {rate} Hz {channels} channels, expected {RATE} Hz stereo")
    frames = len(chans[0])
    if frames != expected_frames:
        problems.append(f"{frames} frames, the session range has {expected_frames}")
    total_peak = max(peak(c) for c in chans)
    log(f"[{label}] {frames} frames, peak {total_peak:.4f}")
    if total_peak < 0.05:
        raise Failure(f"{label}: render is silent (peak {total_peak:.2e}); was the plug-in restored?")
    mono = [0.5 * (l + r) for l, r in zip(chans[0], chans[1])]

    margin = 0.08   # seconds kept clear of note edges: notes start on block starts, up to a block early
    solo = [(NOTES[0], F_TAB0, F_LEAK0, "tab 0"), (NOTES[1], F_TAB1, F_LEAK1, "tab 1")]
    amps = {}
    for (start, length, note), hz, leak_hz, who in solo:
        t0, t1 = beat_sec(start) + margin, beat_sec(start + length) - margin
        x = window(mono, rate, t0, t1)
        f = rising_zero_crossing_hz(x, rate)
        a, leak = amplitude_at(x, rate, hz), amplitude_at(x, rate, leak_hz)
        amps[hz] = a
        log(f"[{label}] note {note} at {t0:.2f}-{t1:.2f} s: {f:.2f} Hz (expected {hz:.2f}, {who}),"
            f" amplitude {a:.4f}, at {leak_hz:.0f} Hz {leak:.5f}")
        if abs(f / hz - 1.0) > 0.005:
            problems.append(f"note {note}: {f:.2f} Hz, expected {hz:.2f} Hz from {who}")
        if a < 0.02 or leak > 0.01 * a:
            problems.append(f"note {note}: amplitude {a:.4f} at {hz:.0f} Hz, {leak:.5f} at {leak_hz:.0f} Hz"
                            " (the other tab must stay silent)")
        # Onset: the first sample above a tenth of the note's level, searched from 250 ms before.
        lead = 0.25
        onset = next((i for i, v in enumerate(window(mono, rate, beat_sec(start) - lead, t1))
                      if abs(v) > 0.1 * a), None)
        late = None if onset is None else onset / rate - lead
        log(f"[{label}] note {note} starts {late * 1000:+.1f} ms from {beat_sec(start):.2f} s"
            if late is not None else f"[{label}] note {note}: no onset found")
        if late is None or abs(late) > 0.03:   # one 1024-sample block is 21 ms
            problems.append(f"note {note}: onset not within 30 ms of {beat_sec(start):.2f} s")

    # Both notes together: each tab's tone at the level it had alone.
    start, length, _ = NOTES[2]
    x = window(mono, rate, beat_sec(start) + margin, beat_sec(start + length) - margin)
    for hz in (F_TAB0, F_TAB1):
        a = amplitude_at(x, rate, hz)
        log(f"[{label}] chord: {hz:.0f} Hz amplitude {a:.4f} (alone {amps[hz]:.4f})")
        if abs(a / amps[hz] - 1.0) > 0.1:
            problems.append(f"chord: {hz:.0f} Hz at {a:.4f}, alone it was {amps[hz]:.4f}")

    # Silence before, between and after the notes.
    gaps, t = [], 0.0
    for s_, l_ in sorted({(s_, l_) for s_, l_, _ in NOTES}):
        gaps.append((t, beat_sec(s_)))
        t = max(t, beat_sec(s_ + l_))
    gaps.append((t, beat_sec(END_BEATS)))
    gaps = [(g0, g1) for g0, g1 in gaps if g1 - g0 > 2 * margin]
    for g0, g1 in gaps:
        p = max(peak(window(c, rate, g0 + margin, g1 - margin)) for c in chans)
        if p > 1e-3:
            problems.append(f"not silent between {g0 + margin:.2f} and {g1 - margin:.2f} s (peak {p:.4f})")
    log(f"[{label}] silent gaps checked: " + ", ".join(f"{g0:.1f}-{g1:.1f} s" for g0, g1 in gaps))
    if problems:
        raise Failure(f"{label}: " + "; ".join(problems))
    return data


def describe_difference(data1, data2):
    a, b = array.array("f", data1), array.array("f", data2)
    n = min(len(a), len(b))
    first = next((i for i in range(n) if a[i] != b[i]), n)
    text = f"{len(a) // 2} and {len(b) // 2} frames, first difference at frame {first // 2}"
    # A whole-render time shift means the host moved its block grid, not that the sound changed.
    onset_a = next((i for i in range(len(a)) if a[i] != 0.0), 0)
    onset_b = next((i for i in range(len(b)) if b[i] != 0.0), 0)
    shift = onset_a - onset_b
    if shift and a[max(0, shift):n + min(0, shift)] == b[max(0, -shift):n - max(0, shift)]:
        text += f"; render 2 is render 1 moved by {-shift // 2} frames (the host's block grid moved)"
    return text


# ---------------------------------------------------------------- the test

def check_parameters(out, fmt):
    rows = records(out, "PARAM")
    inputs = [(int(i), label) for i, is_input, label in rows if is_input == "1"]
    names = dict(inputs)
    own = TAB_PARAMS * 4 + MAIN_PARAMS
    extras = [label for i, label in inputs if i >= own]
    log(f"[create] Ardour reports {len(inputs)} parameters: {own} of the plug-in"
        + (f" + {extras}" if extras else ""))
    # The VST3 wrapper adds its Bypass parameter at the end; VST2 adds nothing.
    expected_extras = ["Bypass"] if fmt == "vst3" else []
    problems = []
    if [i for i, _ in inputs] != list(range(len(inputs))) or len(inputs) != own + len(expected_extras):
        problems.append(f"{len(inputs)} parameters, expected {own} + {expected_extras}")
    if extras != expected_extras:
        problems.append(f"wrapper parameters {extras}, expected {expected_extras}")
    for idx, name in sorted(NAMES.items()):
        got = names.get(idx, "")
        if got != name:
            problems.append(f"parameter {idx} is '{got}', expected '{name}'")
    if problems:
        raise Failure("parameters: " + "; ".join(problems))


def check_values(rows, label):
    got = {int(i): float(v) for i, v in rows}
    bad = [f"{name} = {got.get(idx)} (expected {norm:.6f})" for idx, _, norm, name in SETTINGS
           if idx not in got or abs(got[idx] - norm) > 1e-5]
    log(f"[{label}] " + ", ".join(f"{name} {got.get(idx, float('nan')):.6f}" for idx, _, _, name in SETTINGS))
    if bad:
        raise Failure(f"{label}: parameter values " + "; ".join(bad))


def private_ardour(work, libdir, home):
    """Folders for an Ardour of its own under work, with the export preset the renders use.

    Returns (env, preset_id). The env holds no plug-in search path: Ardour's defaults apply
    (of them only ~/.vst3 lies under HOME) until the caller sets VST3_PATH or LXVST_PATH.
    """
    for d in ("config", "cache", "data", "runtime", "renders"):
        os.makedirs(os.path.join(work, d))
    os.makedirs(home, exist_ok=True)
    # The float WAV export preset that the renders use, where Ardour looks for user presets.
    presets = os.path.join(work, "config", "ardour7", "export")
    shutil.copytree(os.path.join(HERE, "export"), presets)
    preset_id = re.search(r'<ExportPreset id="([^"]+)"',
                          open(os.path.join(presets, "velmora-float.preset")).read()).group(1)
    os.chmod(os.path.join(work, "runtime"), 0o700)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER",
                        "VST3_PATH", "LXVST_PATH", "VST_PATH")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
               LD_LIBRARY_PATH=libdir + (":" + os.environ["LD_LIBRARY_PATH"] if os.environ.get("LD_LIBRARY_PATH") else ""))
    return env, preset_id


def session_test(fmt, module, lua, libdir, work, env, preset_id, runner, reload=True):
    """Scans the module, builds a session with it and renders it; with reload, reloads the
    session, renders it again and compares. Raises Failure."""
    # ardour7-lua runs one file, so each script is run with the shared helpers in front of it.
    common = open(os.path.join(HERE, "common.lua")).read()

    def script(name):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(common + open(os.path.join(HERE, name)).read())
        return path

    ptype = "VST3" if fmt == "vst3" else "LXVST"
    session, name = os.path.join(work, "session-" + fmt), "velmora_e2e"
    frames = int(round(beat_sec(END_BEATS) * RATE))

    scan(module, fmt, libdir, env)

    params = ",".join(f"{idx}={norm!r}" for idx, _, norm, _ in SETTINGS)
    notes = ",".join(f"{s}:{l}:{n}:{VELOCITY}" for s, l, n in NOTES)
    out = runner.run("create", [lua, script("create_session.lua"), session, name,
                                PLUGIN_NAME, ptype, str(END_BEATS), params, notes],
                     prepare=lambda: shutil.rmtree(session, ignore_errors=True), check=require_done)
    found, inst = single(out, "FOUND"), single(out, "INSTANCE")
    log(f"[create] found {found[0]} at {found[1]}; instance {inst[0]}")
    if found[0] != PLUGIN_NAME or inst[0] != PLUGIN_NAME:
        raise Failure(f"instantiated '{inst[0]}', expected '{PLUGIN_NAME}'")
    check_parameters(out, fmt)
    created_count = single(out, "PARAMCOUNT")
    check_values([(r[0], r[2]) for r in records(out, "SET")], "create")
    tempo = float(single(out, "TEMPO")[0])
    rng = single(out, "RANGE")
    if tempo != TEMPO or int(rng[2]) - int(rng[1]) != frames:
        raise Failure(f"session at {tempo} BPM, range {rng}; expected {TEMPO} BPM and {frames} frames")

    renders = os.path.join(work, "renders")

    def render(label, snapshot, stem):
        wav = os.path.join(renders, stem + ".wav")

        def fresh():
            if os.path.exists(wav):
                os.remove(wav)

        def written(out):
            require_done(out)
            if single(out, "INSTANCE")[0] != PLUGIN_NAME:
                raise Failure(f"{label}: the session's instrument is not {PLUGIN_NAME}")
            if not os.path.isfile(wav):
                raise Failure(f"{label}: the export wrote no {wav}\n{tail(out)}")
        runner.run(label, [lua, script("render_session.lua"), session, snapshot,
                           renders, stem, preset_id], prepare=fresh, check=written)
        return wav

    first = render("render 1", name, fmt + "-first")
    data1 = analyse(first, "render 1", frames)
    if not reload:
        return found[1]
    reloaded = "reloaded"
    out = runner.run("reload", [lua, script("reload_session.lua"), session, name,
                                reloaded, ",".join(str(idx) for idx, _, _, _ in SETTINGS)],
                     check=require_done)
    inst2 = single(out, "INSTANCE")
    if inst2[0] != PLUGIN_NAME:
        raise Failure(f"reloaded session holds '{inst2[0]}', expected '{PLUGIN_NAME}'")
    if single(out, "PARAMCOUNT") != created_count:
        raise Failure(f"reloaded plug-in has {single(out, 'PARAMCOUNT')[0]} parameters,"
                      f" the created one {created_count[0]}")
    check_values(records(out, "VALUE"), "reload")
    second = render("render 2", reloaded, fmt + "-second")
    data2 = analyse(second, "render 2", frames)
    if data1 != data2:
        raise Failure("the renders differ: " + describe_difference(data1, data2))
    log("[compare] both renders' sample data identical")
    return found[1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--format", choices=["vst3", "vst2"], required=True)
    ap.add_argument("--module", required=True, help="absolute path of Velmora.vst3 or Velmora.so")
    ap.add_argument("--keep", action="store_true", help="keep the private folder")
    args = ap.parse_args()
    module = os.path.abspath(args.module)
    fmt = args.format

    try:
        lua, libdir = find_ardour()
    except Failure as e:
        log(f"SKIPPED: {e}")
        return SKIP

    work = tempfile.mkdtemp(prefix=f"velmora-ardour-{fmt}-")
    keep = args.keep
    log(f"[setup] private folder {work}")
    env, preset_id = private_ardour(work, libdir, os.path.join(work, "home"))
    empty = os.path.join(work, "no-plugins")
    os.makedirs(empty)
    # Only the module under test: these replace Ardour's default search paths.
    if fmt == "vst3":
        env.update(VST3_PATH=os.path.dirname(module), LXVST_PATH=empty)
    else:
        env.update(VST3_PATH=empty, LXVST_PATH=os.path.dirname(module))
    runner = Runner(env, work)

    try:
        session_test(fmt, module, lua, libdir, work, env, preset_id, runner)
    except Failure as e:
        keep = True
        log(f"FAILED ({fmt}): {e}")
        if runner.crashes:
            log("Ardour crashes during this run: " + "; ".join(runner.crashes))
        log(f"[setup] private folder kept: {work}")
        return 1
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)

    if runner.crashes:
        log(f"Ardour crashed and the step was repeated ({len(runner.crashes)}): " + "; ".join(runner.crashes))
    log(f"PASSED ({fmt})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
