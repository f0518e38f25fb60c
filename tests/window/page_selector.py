"""The page selector in a real window: the editor opens on tab 0; pressing "MAIN" shows the main
page while the button is still held; a tab's on/off toggle switches its parameter without
leaving the page; a reopened editor shows the page shown last."""

from harness import EDITOR_SIZE, Failure, colour_text, near, wait_for

# Window coordinates: the editor fills the window from its top-left corner.
MAIN_BUTTON = (37, 465)
REST = (37, 300)                 # the selector's black strip between tab 3 and "MAIN"
# The main background's browser panel where the browser leaves it bare: its left margin and the
# gap between the folder box and the file list (past the panel's shaded edge).
PANELS = ((322, 200, 3, 3), (600, 30, 3, 3))
PANEL_GREY = (0x64, 0x64, 0x64)
SELECTED = (46, 46, 46)          # a selected page button
UNSELECTED = (0, 0, 0)


def toggle_of(tab):
    return (7, 30 * tab + 15)


def button_fill(tab):
    """A point of a page button's face clear of its text and its toggle ("MAIN" for tab 4)."""
    return (68, 465) if tab == 4 else (68, 30 * tab + 15)


def shows_main(image):
    return all(near(p, PANEL_GREY) for panel in PANELS for p in image.region(*panel))


def check_selected(image, page, what):
    for tab in range(5):
        wanted = SELECTED if tab == page else UNSELECTED
        seen = image.pixel(*button_fill(tab))
        if not near(seen, wanted):
            name = '"MAIN"' if tab == 4 else f"tab {tab}"
            raise Failure(f"{what}: the button of {name} is {colour_text(seen)}, wanted {colour_text(wanted)} "
                          f"({'selected' if tab == page else 'not selected'})")


def run(session):
    for line, wanted in (("play", "unknown command 'play'"), ("get Tab On/Off9", "no parameter 'Tab On/Off9'"),
                         ("get 99999", "no parameter '99999'"), ("set 89 1.5", "normalised from 0 to 1"),
                         ("set 89", "set takes PARAMETER VALUE"), ("state-out", "state-out takes a FILE")):
        session.host.refuses(line, wanted)

    session.find_window()
    size = session.geometry()
    if size != EDITOR_SIZE:
        raise Failure(f"the window is {size[0]} x {size[1]}, wanted the editor's {EDITOR_SIZE[0]} x {EDITOR_SIZE[1]}")

    # A new instance opens on tab 0.
    session.move(*REST)
    session.after_splash()
    tab_page = session.settled_screenshot()
    session.save(tab_page, "tab0")
    check_selected(tab_page, 0, "a new instance")
    if shows_main(tab_page):
        raise Failure(f"the tab 0 page shows the main page's panel grey at {[p[:2] for p in PANELS]}")

    # The page switches on the press, before the release.
    session.press(*MAIN_BUTTON)
    try:
        wait_for("the main page to show while \"MAIN\" is held down",
                 lambda: shows_main(session.screenshot()), timeout=5.0)
    finally:
        session.release()
    session.move(*REST)
    main_page = session.settled_screenshot()
    session.save(main_page, "main")
    if not shows_main(main_page):
        raise Failure("after the release the main page's panel is gone: "
                      + ", ".join(colour_text(main_page.pixel(*p[:2])) for p in PANELS))
    check_selected(main_page, 4, 'after pressing "MAIN"')

    # A toggle in front of its tab's button switches the tab, not the page.
    before = session.host.values()
    for wanted in (1.0, 0.0):
        session.click(*toggle_of(1))
        session.wait_for_value("tabOnOff1", wanted)
        session.move(*REST)
        image = session.settled_screenshot()
        if not shows_main(image):
            raise Failure(f"clicking the toggle of tab 1 left the main page (tabOnOff1 now {wanted:g})")
        check_selected(image, 4, "after clicking the toggle of tab 1")
    after = session.host.values()
    changed = sorted(pid for pid in before if before[pid] != after[pid])
    if changed:
        raise Failure(f"switching tab 1 on and off changed {changed}")
    if before["tabOnOff1"] != 0.0 or before["tabOnOff0"] != 1.0:
        raise Failure(f"a new instance has tabOnOff0 {before['tabOnOff0']:g} and tabOnOff1 {before['tabOnOff1']:g}")

    # The processor keeps the page: a new editor of the same instance shows the main page.
    session.click(*toggle_of(2))
    session.wait_for_value("tabOnOff2", 1.0)
    session.host.command("reopen")
    session.move(*REST)
    reopened = session.settled_screenshot()
    if not shows_main(reopened):
        raise Failure("the reopened editor does not show the main page shown last")
    check_selected(reopened, 4, "the reopened editor")

    at_exit = session.host.quit()
    if at_exit["tabOnOff2"] != 1.0 or at_exit["tabOnOff1"] != 0.0:
        raise Failure(f"at exit the host reads tabOnOff1 {at_exit['tabOnOff1']:g} and tabOnOff2 "
                      f"{at_exit['tabOnOff2']:g}; wanted 0 and 1")
