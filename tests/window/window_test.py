#!/usr/bin/env python3
"""Runs one window test case against one built module: a private Xvfb, the test host's window
command on a copy of the module, real X pointer and key events, screenshots as artefacts.

  window_test.py --case NAME --host velmora-host --plugin MODULE --format VST3|VST2
                 --fixture parameters.tsv --artefacts DIR --work DIR
"""

import argparse
import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import page_selector  # noqa: E402
import sections  # noqa: E402
from harness import Failure, Session, require_tools  # noqa: E402

CASES = {"page-selector": page_selector.run, **sections.CASES}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    for name in ("host", "plugin", "fixture", "artefacts", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--format", required=True, choices=["VST3", "VST2"])
    args = parser.parse_args()

    started = time.monotonic()
    session = None
    try:
        require_tools(("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("import", "imagemagick"))
        for path in (args.host, args.plugin, args.fixture):
            if not os.path.exists(path):
                raise Failure(f"{path} does not exist")
        session = Session(args, args.case)
        CASES[args.case](session)
    except Failure as failure:
        print(f"FAILED {args.case} ({args.format}): {failure}", file=sys.stderr)
        keep_evidence(session)
        return 1
    except Exception:
        print(f"FAILED {args.case} ({args.format}) with an error:", file=sys.stderr)
        traceback.print_exc()
        keep_evidence(session)
        return 1
    finally:
        if session is not None:
            session.close()

    print(f"passed {args.case} ({args.format}) in {time.monotonic() - started:.1f} s; "
          f"artefacts in {args.artefacts}")
    return 0


def keep_evidence(session):
    """The window as it was when the test failed, and what the host said on stderr."""
    if session is None or session.host is None:
        return
    try:
        print(f"  screenshot at failure: {session.save(session.screenshot(), 'failure')}", file=sys.stderr)
    except Exception as error:  # the window may be gone
        print(f"  no screenshot at failure: {error}", file=sys.stderr)
    text = session.host.stderr_text()
    if text:
        print(f"  host stderr:\n{text}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
