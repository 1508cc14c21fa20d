#!/usr/bin/python3
"""Types a text into a field of a running program, found by its accessible name over AT-SPI.

    atspi_type.py APP NAME TEXT [--timeout SECONDS]

Waits until the application named APP shows a text field (an entry or a password field) whose
accessible name is NAME, gives it the keyboard focus and types TEXT as key presses, so the page
sees the same input events a user's typing makes. The field's window must hold the X input
focus. Returns once the field holds that many characters. Fails with status 1 and the roles and
names it saw when the time runs out.
"""
import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_find import find, seen  # noqa: E402

FIELD_ROLES = ("entry", "password text")


def wait_field(app, name, deadline):
    while time.monotonic() < deadline:
        for role in FIELD_ROLES:
            node = find(app, role, name, False)
            if node is not None:
                return node
        time.sleep(0.25)
    return None


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("name")
    parser.add_argument("text")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout

    field = wait_field(args.app, args.name, deadline)
    if field is None:
        print(f"no field {args.name!r} in {args.app}; seen:", *seen(args.app), sep="\n  ")
        return 1
    while not focused(field):
        if time.monotonic() > deadline:
            print(f"the field {args.name!r} does not take the focus")
            return 1
        field.grab_focus()
        time.sleep(0.1)
    Atspi.generate_keyboard_event(0, args.text, Atspi.KeySynthType.STRING)
    # The key presses arrive later; the field must hold them all before anything else gets the
    # focus, or the rest would land there.
    while Atspi.Text.get_character_count(field) < len(args.text):
        if time.monotonic() > deadline:
            print(f"the field {args.name!r} did not receive the text")
            return 1
        time.sleep(0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
