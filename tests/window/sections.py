"""The pages' controls in a real window: a knob and a fader dragged with the pointer, with the
value popup and the change gestures a host sees; a preset typed, saved and loaded through the
browser; a tab copied from the main page; every page photographed."""

import os
import re
import time

from harness import Failure, Image, require_tools, wait_for
from page_selector import MAIN_BUTTON, REST, SELECTED, check_selected, near

PAGE_X = 75  # the pages start right of the selector


def on_page(x, y):
    return (PAGE_X + x, y)


def tab_button(tab):
    """A tab's page button, right of its toggle."""
    return (45, 30 * tab + 15)


# Where the pointer presses, from the sections' layouts (window coordinates).
WAVE_SHAPE_L = on_page(60, 80)        # knob, low in its area (3, 3, 114, 86) of container (0, 0, 120, 120)
AMOUNT_L_TRACK = on_page(30, 243)     # top of the fader's track (x 16..44, y 243..388), where 1 sits
FILE_NAME_BOX = on_page(525, 405)     # the browser's file-name box, above its buttons
FIRST_LISTED_FILE = on_page(375, 49)  # the first row of the browser's file list
SAVE_BUTTON = on_page(390, 450)
LOAD_BUTTON = on_page(690, 450)
COPY_BUTTON = on_page(60, 390)
COPY_TO = on_page(60, 450)

PAGE_AREA = (PAGE_X, 0, 1020, 480)


# --- the editor's texts, as the formatters write them -------------------------------------

def real_text(value):
    return "%.6g" % value


def text_from_wave_shape(value):
    t = int(value * 300)
    p = abs(t) % 100 * (1 if t >= 0 else -1)
    s = min(max(value * 3, 0.0), 3.0)
    segment = int(s)
    names = [("SIN ", "SQUARE "), ("SQUARE ", "SAW "), ("SAW ", "TRI "), ("SAW ", "TRI ")][segment]
    if segment == 3:
        p = 100
    return f"{names[0]}{100 - p}%+{names[1]}{p}%"


def text_from_percent(value):
    return real_text(value * 100) + "%"


# --- what the screen shows ----------------------------------------------------------------

def page_pixels(image):
    x, y, w, h = PAGE_AREA
    return b"".join(image.rgb[((y + j) * image.width + x) * 3:((y + j) * image.width + x + w) * 3] for j in range(h))


def differing_pixels(a, b):
    """Pixels of the page area that differ by more than the renderer's rounding: drawing the same
    page twice can leave a few antialiased edge pixels one step apart."""
    pa, pb = page_pixels(a), page_pixels(b)
    return sum(1 for i in range(0, len(pa), 3)
               if pa[i:i + 3] != pb[i:i + 3] and max(abs(pa[i + k] - pb[i + k]) for k in range(3)) > 3)


def show_page(session, page):
    """Presses a page button with the pointer and waits until the button shows it selected."""
    session.click(*(MAIN_BUTTON if page == 4 else tab_button(page)))
    session.move(*REST)

    def selected():
        image = session.screenshot()
        fill = (68, 465) if page == 4 else (68, 30 * page + 15)
        return image if near(image.pixel(*fill), SELECTED) else None

    wait_for(f"page {page} to show", selected)
    image = session.settled_screenshot()
    check_selected(image, page, f"after pressing the button of page {page}")
    return image


def top_level_windows(session):
    """The mapped top-level windows of the display, with their geometry."""
    out = session.display.run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "").decode()
    windows = {}
    for wid in out.split():
        geometry = session.display.run("xdotool", "getwindowgeometry", "--shell", wid).decode()
        fields = dict(line.split("=", 1) for line in geometry.split())
        windows[int(wid)] = tuple(int(fields[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return windows


def new_window(session, before, what):
    """The one top-level window that has appeared since `before` was listed."""
    def appeared():
        now = top_level_windows(session)
        fresh = {w: g for w, g in now.items() if w not in before and w != session.window}
        return fresh if len(fresh) == 1 else None

    fresh = wait_for(what, appeared)
    return next(iter(fresh.items()))


def crop_of_screen(session, geometry, name):
    """The part of the whole screen under a window (a popup lies outside the editor's window)."""
    x, y, w, h = geometry
    shot = session.display.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "ppm:-")
    image = Image.from_ppm(shot)
    session.save(image, name)
    return image


def read_text(session, image, name):
    """One line of text in a screenshot, read by Tesseract: light on dark, so it is inverted and
    enlarged four times first. What the bubble's outline and arrow add at the ends is dropped."""
    require_tools(("tesseract", "tesseract-ocr"))
    scale = 4
    rows = []
    for y in range(image.height):
        row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        inverted = bytes(255 - c for c in row)
        wide = b"".join(inverted[i:i + 3] * scale for i in range(0, len(inverted), 3))
        rows.append(wide * scale)
    path = os.path.join(session.work, f"{name}-ocr.png")
    Image(image.width * scale, image.height * scale, b"".join(rows)).save_png(path)
    text = session.display.run("tesseract", path, "-", "--psm", "7", timeout=30.0).decode(errors="replace")
    return re.sub(r"^[^A-Za-z0-9%+\-.]+|[^A-Za-z0-9%+\-./]+$", "", "".join(text.split()))


def check_popup(session, before, wanted, name):
    """The value popup that the drag opened shows the formatter's text (once it has caught up
    with the pointer: the popup repaints after the value has reached the host)."""
    wid, _ = new_window(session, before, "the value popup to appear while dragging")
    path = os.path.join(session.artefacts, f"{session.label}-{name}.png")
    seen = [None]

    def shows_wanted():
        geometry = top_level_windows(session).get(wid)
        if geometry is None:
            raise Failure("the value popup closed while the button was still held")
        seen[0] = read_text(session, crop_of_screen(session, geometry, name), name)
        return seen[0] == wanted.replace(" ", "")

    try:
        wait_for("the value popup's text", shows_wanted, timeout=5.0, interval=0.2)
    except Failure:
        raise Failure(f"the value popup shows '{seen[0]}' (read from {path}); the formatter's text is '{wanted}'")
    return wid


def pick_from_menu(session, geometry, item, items):
    """Clicks an entry of an open pop-up menu of equal entries. The framework's menu follows the
    pointer on a timer and takes a release only after a press that followed the pointer's
    arrival over it, and not in the menu's first quarter second."""
    x, y, w, h = geometry
    session.display.run("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h * (2 * item + 1) // (2 * items)))
    time.sleep(0.4)
    session.display.run("xdotool", "mousedown", "1")
    time.sleep(0.1)
    session.display.run("xdotool", "mouseup", "1")


def gestures(session, pid):
    reply = session.host.command(f"get {session.parameters[pid]['index']}")
    return reply["gesture_starts"], reply["gesture_ends"]


# --- the cases ----------------------------------------------------------------------------

def knob_and_fader(session):
    """Drags "Wave Shape L" (a knob) and "Amount L" (a fader) on tab 0 with the pointer."""
    session.find_window()
    session.move(*REST)
    session.after_splash()
    session.settled_screenshot()

    for pid, start, end, formatter, before_value in (
            ("waveShapeL0", WAVE_SHAPE_L, (WAVE_SHAPE_L[0], WAVE_SHAPE_L[1] - 60), text_from_wave_shape, 0.0),
            ("amountL0", AMOUNT_L_TRACK, (AMOUNT_L_TRACK[0], AMOUNT_L_TRACK[1] + 80), text_from_percent, 1.0)):
        if session.host.get(pid) != before_value:
            raise Failure(f"{pid} starts at {session.host.get(pid):g}, wanted {before_value:g}")
        starts, ends = gestures(session, pid)
        windows = top_level_windows(session)

        session.drag(start, end)
        try:
            held = session.host.get(pid)
            if not 0.05 < held < 0.95:
                raise Failure(f"dragging {pid} from {start} to {end} left it at {held:g}")
            now = gestures(session, pid)
            if now != (starts + 1, ends):
                raise Failure(f"while {pid} is dragged the host saw gestures begin/end {now}, wanted "
                              f"{(starts + 1, ends)}")
            popup = check_popup(session, windows, formatter(held), f"{pid}-popup")
            # From the screen: the popup is a window of its own, in front of the editor's.
            crop_of_screen(session, session.bounds(), f"{pid}-dragged")
        finally:
            session.release()

        wait_for(f"the gesture on {pid} to end", lambda: gestures(session, pid) == (starts + 1, ends + 1))
        wait_for("the value popup to close", lambda: popup not in top_level_windows(session))
        if session.host.get(pid) != held:
            raise Failure(f"{pid} moved on release: {held:g} then {session.host.get(pid):g}")
    session.host.quit()


def preset_save_load(session):
    """Types a preset name with the keyboard, saves, changes parameters, loads them back."""
    session.find_window()
    session.after_splash()
    show_page(session, 4)
    folder = os.path.join(os.path.dirname(session.module), "velmo_presets")
    if not os.path.isdir(folder) or os.listdir(folder):
        raise Failure(f"the editor did not make an empty preset folder beside its module ({folder})")

    session.host.set("waveShapeL0", 0.25)
    session.host.set("filterFrequency2", 440.0)
    session.host.set("volume", -6.0)
    saved = session.host.values()

    session.click(*FILE_NAME_BOX)
    session.type("lead")
    session.click(*SAVE_BUTTON)
    preset = os.path.join(folder, "lead.velmo")
    wait_for(f"{preset} to be written", lambda: os.path.isfile(preset) and os.path.getsize(preset) > 0)
    with open(preset, "rb") as f:
        first = f.read()
    if not first.startswith(b"VC2!") or b"Velmora" not in first:
        raise Failure(f"{preset} is not a state blob: starts {first[:16]!r}")

    changes = {"waveShapeL0": 0.75, "filterFrequency2": 5000.0, "volume": -30.0, "tabOnOff3": 1.0,
               "octave1": 2.0, "modTarget": 5.0}
    for pid, value in changes.items():
        session.host.set(pid, value)
    session.move(*REST)

    # LOAD takes the file named in the box: pick the new preset in the list, as a user does.
    session.click(*FIRST_LISTED_FILE)
    session.click(*LOAD_BUTTON)
    left = [None]

    def restored():
        left[0] = differences(session.host.values(), saved)
        return not left[0]

    try:
        wait_for("LOAD to restore the saved values", restored)
    except Failure:
        raise Failure(f"after LOAD these differ from the saved values: {left[0]}")
    session.move(*REST)
    check_selected(session.settled_screenshot(), 4, "after LOAD")

    # SAVE again replaces the file without asking; LOAD reads the new one.
    session.host.set("volume", -12.0)
    session.click(*SAVE_BUTTON)
    wait_for(f"{preset} to be replaced", lambda: read(preset) != first)
    session.host.set("volume", 0.0)
    session.click(*LOAD_BUTTON)
    session.wait_for_value("volume", -12.0, tolerance=1e-3)
    if sorted(os.listdir(folder)) != ["lead.velmo"]:
        raise Failure(f"the preset folder holds {sorted(os.listdir(folder))}, wanted only lead.velmo")
    session.move(*REST)
    session.save(session.settled_screenshot(), "main-with-preset")
    session.host.quit()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def differences(values, wanted):
    return sorted(pid for pid in wanted if abs(values[pid] - wanted[pid]) > 1e-6 * max(1.0, abs(wanted[pid])))


TAB0_PATCH = {"waveShapeL0": 0.5, "waveShapeR0": 0.8, "amountL0": 0.4, "phaseR0": 0.3, "semitoneL0": 7.0,
              "octave0": -1.0, "crossfade0": 0.5, "filterOnOff0": 1.0, "filterFrequency0": 800.0,
              "filterResonance0": 0.6, "attackVol0": 600.0, "sustainVol0": 0.5, "releaseMod0": 1500.0,
              "modAmount0": 0.3, "LFOAmount0": 0.7, "LFOShape0": 0.6, "tabVolume0": 0.6, "tabBalance0": -0.5,
              "portamentoTime0": 300.0, "topNote0": 96.0}


def tab_copy(session):
    """COPY from tab 0 to tab 2 on the main page; tab 2's page then shows tab 0's values."""
    session.find_window()
    session.after_splash()
    tab2_before = show_page(session, 2)
    for pid, value in TAB0_PATCH.items():
        session.host.set(pid, value)
    tab0 = show_page(session, 0)

    show_page(session, 4)
    if session.host.get("copyLocation") != 0.0:
        raise Failure(f"\"Copy From\" starts on tab {session.host.get('copyLocation'):g}, wanted 0")

    # "Copy To": open the list with the pointer and pick its third entry ("Paste To: Tab 2").
    windows = top_level_windows(session)
    session.click(*COPY_TO)
    _, (x, y, w, h) = new_window(session, windows, "the \"Copy To\" list to open")
    pick_from_menu(session, (x, y, w, h), 2, 4)
    session.wait_for_value("copyTarget", 2.0)

    copy_button = session.parameters["copyButton"]["index"]
    changes = session.host.command(f"get {copy_button}")["changes"]
    session.click(*COPY_BUTTON)
    session.move(*REST)
    wait_for("the click on COPY to reach the host",
             lambda: session.host.command(f"get {copy_button}")["changes"] > changes)

    # The button stays on until the audio block that copies, which then switches it off. The
    # framework's VST3 hosting passes what the plug-in changes on the audio thread to the
    # plug-in's controller only, so the copy is read from the plug-in's state.
    tab = [p["id"][:-1] for p in session.parameters.by_id.values() if p["index"] < 47]
    unequal = [None]

    def copied():
        values = session.host.state_values()
        unequal[0] = [base for base in tab if abs(values[base + "2"] - values[base + "0"]) > 1e-6]
        return values["copyButton"] == 0.0 and not unequal[0]

    try:
        wait_for("the copy and the reset of COPY", copied)
    except Failure:
        raise Failure(f"after COPY tab 2 still differs from tab 0 in {unequal[0]}, or COPY stayed on")

    tab2 = show_page(session, 2)
    session.save(tab2, "tab2-after-copy")
    if differing_pixels(tab2, tab0):
        raise Failure(f"tab 2's page differs from tab 0's in {differing_pixels(tab2, tab0)} pixels after COPY")
    if not differing_pixels(tab2, tab2_before):
        raise Failure("tab 2's page looks as it did before COPY")
    session.host.quit()


def all_pages(session):
    """Screenshots of every page: tab 0 with a patch of its own, tabs 1 to 3, main."""
    session.find_window()
    session.after_splash()
    default0 = show_page(session, 0)
    for pid, value in TAB0_PATCH.items():
        session.host.set(pid, value)
    images = {page: show_page(session, page) for page in range(5)}
    names = {0: "tab0-patch", 1: "tab1", 2: "tab2", 3: "tab3", 4: "main"}
    for page, image in images.items():
        session.save(image, names[page])

    if not differing_pixels(images[0], default0):
        raise Failure("host automation of tab 0 did not change what tab 0's page shows")
    for page in (2, 3):
        if differing_pixels(images[page], images[1]):
            raise Failure(f"tabs 1 and {page} hold the same values but their pages differ in "
                          f"{differing_pixels(images[page], images[1])} pixels")
    for page in (0, 4):
        if not differing_pixels(images[page], images[1]):
            raise Failure(f"page {page} looks like tab 1's page")
    session.host.quit()


CASES = {
    "knob-and-fader": knob_and_fader,
    "preset-save-load": preset_save_load,
    "tab-copy": tab_copy,
    "all-pages": all_pages,
}
