#!/usr/bin/python3
"""Waits until a running program shows an element in its accessibility tree, read over AT-SPI.

    atspi_find.py APP ROLE NAME [--press NAME] [--press-role ROLE] [--contains] [--checked]
                  [--focused] [--selected TEXT] [--gone] [--timeout SECONDS]

Succeeds (status 0) once the application named APP shows an element of the AT-SPI role ROLE
(e.g. "heading") whose accessible name is NAME. With --press, the element named by it (a push
button, or of the role --press-role) is first found and activated, and the element is looked
for after that. With --contains, a name matches when it holds NAME (and the --press name); with
--checked or --focused, only an element in that state matches; with --selected, only an element
whose selected text is TEXT; with --gone, success is when no element matches any more. Fails with status 1 and the roles and names it saw when the time
runs out. The program must run with its accessibility bridge on (NO_AT_BRIDGE unset) on the
session bus this script uses.
"""
import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_DEPTH = 64


def applications(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            yield app


def elements(node, depth=0):
    """Every element below node, depth first; parts that vanish while read are skipped."""
    if node is None or depth > MAX_DEPTH:
        return
    try:
        role, name, count = node.get_role_name(), node.get_name() or "", node.get_child_count()
    except GLib.Error:
        return
    yield node, role, name
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from elements(child, depth + 1)


def has_states(node, states):
    try:
        held = node.get_state_set()
        return all(held.contains(state) for state in states)
    except GLib.Error:
        return False


def selected_text(node):
    """The text of the element's first selection, or None without one."""
    try:
        if Atspi.Text.get_n_selections(node) < 1:
            return None
        chosen = Atspi.Text.get_selection(node, 0)
        return Atspi.Text.get_text(node, chosen.start_offset, chosen.end_offset)
    except (GLib.Error, TypeError, NotImplementedError):
        return None


def find(app_name, role, name, contains, states=(), selected=None):
    for app in applications(app_name):
        for node, r, n in elements(app):
            if r == role and (name in n if contains else n == name):
                if has_states(node, states) and (selected is None or selected_text(node) == selected):
                    return node
    return None


def seen(app_name):
    return [f"{r}: {n}" for app in applications(app_name) for _, r, n in elements(app) if n]


def wait_for(app_name, role, name, deadline, contains=False, states=(), selected=None):
    while time.monotonic() < deadline:
        node = find(app_name, role, name, contains, states, selected)
        if node is not None:
            return node
        time.sleep(0.25)
    return None


def wait_gone(app_name, role, name, deadline, contains):
    while time.monotonic() < deadline:
        if find(app_name, role, name, contains) is None:
            return True
        time.sleep(0.25)
    return False


def press(node):
    # Buttons offer "press" or "click"; a check box offers "check" (or "uncheck" once ticked).
    for i in range(node.get_n_actions()):
        if node.get_action_name(i) in ("click", "press", "activate", "check", "uncheck"):
            return node.do_action(i)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("role")
    parser.add_argument("name")
    parser.add_argument("--press")
    parser.add_argument("--press-role", default="push button")
    parser.add_argument("--contains", action="store_true")
    parser.add_argument("--checked", action="store_true")
    parser.add_argument("--focused", action="store_true")
    parser.add_argument("--selected")
    parser.add_argument("--gone", action="store_true")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout

    if args.press:
        button = wait_for(args.app, args.press_role, args.press, deadline, args.contains)
        if button is None or not press(button):
            print(f"no {args.press_role} {args.press!r} to press; seen:", *seen(args.app),
                  sep="\n  ")
            return 1
    if args.gone:
        if not wait_gone(args.app, args.role, args.name, deadline, args.contains):
            print(f"{args.role} {args.name!r} is still shown in {args.app}")
            return 1
        return 0
    states = [state for state, wanted in ((Atspi.StateType.CHECKED, args.checked),
                                          (Atspi.StateType.FOCUSED, args.focused)) if wanted]
    if wait_for(args.app, args.role, args.name, deadline, args.contains, states,
                args.selected) is None:
        print(f"no {args.role} {args.name!r} in {args.app}; seen:", *seen(args.app), sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
