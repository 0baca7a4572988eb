"""Reading and using the programs on a Desktop through the accessibility bus (pyatspi).

Import this module only inside `with Desktop(...)`: pyatspi binds to the bus it finds at import.
"""

import time

import pyatspi

from harness.desktop import wait_until

# A call the program leaves unanswered for the library's default 0.8 s fails, and a state read that
# fails answers "defunct": no box checked, nothing showing. A sanitizer build on a loaded machine
# can be that slow to answer, so the tests wait as long as a person would before giving up.
pyatspi.setTimeout(10000, 15000)


def applications():
    desktop = pyatspi.Registry.getDesktop(0)
    return [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]


def application(pid, timeout=20.0):
    def find():
        for app in applications():
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application leaving the bus while we look
                continue
        return None

    return wait_until(find, timeout=timeout, message=f"application {pid} on the accessibility bus")


# at-spi2-core 2.56 renamed a role; the tests use the older names, which both versions know.
_OLDER_ROLE_NAMES = {"button": "push button"}


def role_name(node):
    name = node.getRoleName()
    return _OLDER_ROLE_NAMES.get(name, name)


def descendants(node):
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        try:
            children = [current.getChildAtIndex(i) for i in range(current.childCount)]
        except Exception:
            continue
        stack.extend(child for child in reversed(children) if child is not None)


def find_all(root, name=None, role=None, showing=None):
    found = []
    for node in descendants(root):
        try:
            if name is not None and node.name != name:
                continue
            if role is not None and role_name(node) != role:
                continue
            if showing is not None and node.getState().contains(pyatspi.STATE_SHOWING) != showing:
                continue
        except Exception:
            continue
        found.append(node)
    return found


def find(root, name=None, role=None, timeout=10.0, showing=None):
    return wait_until(
        lambda: next(iter(find_all(root, name, role, showing)), None),
        timeout=timeout,
        message=f"{role or 'node'} named {name!r}",
    )


def window(app, title, timeout=10.0):
    return wait_until(
        lambda: next(
            (
                child
                for child in (app.getChildAtIndex(i) for i in range(app.childCount))
                if child is not None and child.name == title
            ),
            None,
        ),
        timeout=timeout,
        message=f"window {title!r}",
    )


def windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def is_checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def is_enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def is_showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def do_action(node, *names):
    """Runs the node's first action among `names` (e.g. "Toggle", "Press")."""
    actions = node.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) in names:
            actions.doAction(index)
            return
    raise AssertionError(f"{node.name!r} offers none of {names}")


def center(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def alert_text(alert):
    """The texts of a message box's labels."""
    return [label.name for label in find_all(alert, role="label") if label.name]


def wait_for_alert(app, timeout=10.0):
    """The message box the program shows (a dialog of its own is no alert)."""

    def find_alert():
        for child in windows(app):
            if child is not None and child.getRoleName() == "alert" and is_showing(child):
                return child
        return None

    return wait_until(find_alert, timeout=timeout, message="a message box")


def settle(seconds=0.3):
    time.sleep(seconds)
