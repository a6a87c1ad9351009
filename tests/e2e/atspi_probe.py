#!/usr/bin/python3
"""What a screen reader is told about the running wizard, read through AT-SPI.

  atspi_probe.py APP focused   "ROLE<TAB>NAME" of each control in the state focused
  atspi_probe.py APP showing   "ROLE<TAB>NAME" of each push button in the state showing

APP is the application's name on the accessibility bus. Exit status 3 when the
application is not on the bus (after 10 s), 4 when AT-SPI cannot be reached.
"""
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.exit(4)


def application(name):
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
        except Exception:
            sys.exit(4)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    sys.exit(3)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def main():
    name, what = sys.argv[1], sys.argv[2]
    app = application(name)
    for node in walk(app):
        states = node.getState()
        role = node.getRoleName()
        if what == "focused":
            if states.contains(pyatspi.STATE_FOCUSED) and role not in ("frame", "window", "application"):
                print(f"{role}\t{node.name}")
        elif what == "showing":
            if role in ("push button", "toggle button") and states.contains(pyatspi.STATE_SHOWING):
                print(f"{role}\t{node.name}")


if __name__ == "__main__":
    main()
