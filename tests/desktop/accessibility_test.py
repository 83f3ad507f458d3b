#!/usr/bin/python3
"""Reads Irka's window the way a screen reader does, through the AT-SPI bus.

Runs on an X display (tools/with-xvfb) inside a private D-Bus session, where the
accessibility bus starts on demand. Finds the window "Form1", its menus and items
by caption and the two image buttons by their names, checks the window class
against the desktop entry, invokes "Fájl" > "Új" through the action interface and
reads the text area through the text interface: text, caret, selection,
attributes, extents, and a caret moving in 100 MB. Exits 77, saying why, when a tool
it needs is not installed.
"""

import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

INSIDE_SESSION = "IRKA_ACCESSIBILITY_SESSION"
TIMEOUT = 20.0
ARGS = None

# The menu bar as captions: each menu with its items in order; separators have no name.
MENUS = [
    ("Fájl", ["Új", "Megnyitás", "Mentés", "", "Kilépés"]),
    ("Szerkesztés", ["Kivágás", "Másolás", "Beillesztés"]),
    ("Nézet", ["Karakter"]),
]
# The toolbar strip's buttons from left to right: two images with names, two empty ones.
BUTTON_NAMES = ["Új", "Megnyitás", "", ""]


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(77)


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls probe until it returns something true, or fails after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def enter_private_session():
    """Re-runs this script inside its own D-Bus session, so the test owns its AT-SPI bus."""
    for tool, package in (("dbus-run-session", "dbus"), ("xprop", "x11-utils")):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (Debian package {package})")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("at-spi-bus-launcher is not installed (Debian package at-spi2-core)")
    try:
        import pyatspi  # noqa: F401  pylint: disable=import-outside-toplevel,unused-import
    except ImportError:
        skip(f"pyatspi cannot be imported by {sys.executable} (Debian package python3-pyatspi)")
    env = dict(os.environ, **{INSIDE_SESSION: "1"})
    command = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    return subprocess.run(command, env=env, check=False).returncode


class AccessibleWindow(unittest.TestCase):
    program = None
    frame = None

    @classmethod
    def setUpClass(cls):
        import pyatspi  # pylint: disable=import-outside-toplevel

        cls.pyatspi = pyatspi
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        cls.program = subprocess.Popen([ARGS.program], env=env)
        cls.frame = wait_for("the window Form1 on the accessibility bus", cls.find_frame)

    @classmethod
    def tearDownClass(cls):
        if cls.program is not None:
            cls.program.terminate()
            try:
                cls.program.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                cls.program.kill()
                cls.program.wait()

    @classmethod
    def find_frame(cls):
        if cls.program.poll() is not None:
            raise AssertionError(f"irka ended with exit code {cls.program.returncode}")
        desktop = cls.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.get_process_id() != cls.program.pid:
                continue
            for window in app:
                if window is not None and window.name == "Form1":
                    return window
        return None

    def find_all(self, role, root=None):
        return self.pyatspi.findAllDescendants(root or self.frame, lambda node: node.getRole() == role)

    def children_with_role(self, node, role):
        return [child for child in node if child is not None and child.getRole() == role]

    def menu_bar(self):
        (bar,) = self.find_all(self.pyatspi.ROLE_MENU_BAR)
        return bar

    def menus(self):
        """The menu bar's entries, each a menu item holding the popup menu with its items."""
        return self.children_with_role(self.menu_bar(), self.pyatspi.ROLE_MENU_ITEM)

    def items_of(self, menu):
        (popup,) = self.children_with_role(menu, self.pyatspi.ROLE_POPUP_MENU)
        return [item for item in popup if item is not None]

    def menu_item(self, menu_caption, item_caption):
        for menu in self.menus():
            if menu.name == menu_caption:
                for item in self.items_of(menu):
                    if item.name == item_caption:
                        return item
        raise AssertionError(f"no item {menu_caption} > {item_caption}")

    def text_area(self):
        (area,) = self.find_all(self.pyatspi.ROLE_TEXT)
        return area

    def text_of(self, area):
        text = area.queryText()
        return text.getText(0, text.characterCount)

    def test_menu_bar_shows_the_three_menus_with_their_items(self):
        menus = self.menus()
        self.assertEqual([menu.name for menu in menus], [caption for caption, _ in MENUS])
        for menu, (caption, items) in zip(menus, MENUS):
            with self.subTest(menu=caption):
                self.assertEqual([item.name for item in self.items_of(menu)], items)

    def test_image_buttons_are_named_and_the_empty_ones_are_not(self):
        buttons = self.find_all(self.pyatspi.ROLE_PUSH_BUTTON)
        buttons.sort(key=lambda button: button.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS).x)
        self.assertEqual([button.name for button in buttons], BUTTON_NAMES)
        for button in buttons:
            with self.subTest(button=button.name):
                self.assertEqual(button.description, "")

    def window_classes(self):
        """The WM_CLASS of each window of the program that the window manager lists."""
        listing = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True,
                                 check=True).stdout
        windows = [word.strip(",") for word in listing.split("#", 1)[-1].split()]
        classes = set()
        for window in windows:
            found = subprocess.run(["xprop", "-id", window, "WM_CLASS", "_NET_WM_PID"], capture_output=True,
                                   text=True, check=False).stdout
            if f"_NET_WM_PID(CARDINAL) = {self.program.pid}" in found and "WM_CLASS(STRING) = " in found:
                line = found.split("WM_CLASS(STRING) = ", 1)[1].splitlines()[0]
                classes.add(tuple(part.strip().strip('"') for part in line.split(",")))
        return classes

    def test_window_class_matches_the_desktop_entry(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(ARGS.desktop_entry, encoding="utf-8")
        entry = parser["Desktop Entry"]
        # The window manager lists the window once it manages it, which a busy machine delays.
        classes = wait_for("the window in the window manager's client list", self.window_classes)
        self.assertEqual(classes, {(entry["Exec"], entry["StartupWMClass"])})

    def test_commands_through_the_menu_item_action_empty_the_text_area(self):
        # New discards the text; Cut with the whole text selected takes it away.
        rows = [("Fájl", "Új", False), ("Szerkesztés", "Kivágás", True)]
        area = self.text_area()
        written = "Árvíztűrő tükörfúrógép"
        for menu, caption, select_all in rows:
            with self.subTest(item=f"{menu} > {caption}"):
                area.queryEditableText().setTextContents(written)
                wait_for("the text area to hold the text", lambda: self.text_of(area) == written)
                if select_all:
                    self.assertTrue(area.queryText().addSelection(0, len(written)))
                self.press(self.menu_item(menu, caption))
                wait_for(f"the text area to be empty after {caption}", lambda: self.text_of(area) == "")

    def test_dialogs_appear_with_their_captions(self):
        # Each dialog comes up from its menu item's action and goes away through its Mégse button.
        rows = [("Fájl", "Megnyitás", "Megnyitás"), ("Fájl", "Mentés", "Mentés másként"),
                ("Nézet", "Karakter", "Betűtípus")]
        for menu, caption, title in rows:
            with self.subTest(item=f"{menu} > {caption}"):
                self.press_without_waiting(self.menu_item(menu, caption))
                dialog = wait_for(f"the dialog {title}", lambda: self.find_dialog(title))
                buttons = wait_for("the dialog's buttons", lambda: self.find_all(self.pyatspi.ROLE_PUSH_BUTTON, dialog))
                cancel = [button for button in buttons
                          if button.name == "Mégse" and button.getState().contains(self.pyatspi.STATE_SHOWING)]
                self.assertEqual(len(cancel), 1, [button.name for button in buttons])
                self.press(cancel[0])
                wait_for(f"the dialog {title} to close", lambda: self.find_dialog(title) is None)

    def find_dialog(self, title):
        app = self.frame.get_application()
        for window in app:
            if window is not None and window.getRole() == self.pyatspi.ROLE_DIALOG and window.name == title:
                return window
        return None

    def test_text_area_reads_text_caret_selection_and_attributes(self):
        area = self.text_area()
        written = "Árvíztűrő tükörfúrógép\nmásodik sor"
        area.queryEditableText().setTextContents(written)
        wait_for("the text area to hold the text", lambda: self.text_of(area) == written)
        text = area.queryText()
        # A line break is one character.
        self.assertEqual(text.characterCount, len(written))
        text.setCaretOffset(26)
        wait_for("the caret at offset 26", lambda: text.caretOffset == 26)
        boundaries = [("CHAR", ("o", 26, 27)), ("WORD_START", ("második", 23, 30)),
                      ("LINE_START", ("második sor", 23, 34))]
        for kind, expected in boundaries:
            with self.subTest(boundary=kind):
                found = text.getTextAtOffset(26, getattr(self.pyatspi, "TEXT_BOUNDARY_" + kind))
                self.assertEqual(tuple(found), expected)
        self.assertTrue(text.addSelection(0, 9))
        wait_for("one selection", lambda: text.getNSelections() == 1)
        self.assertEqual(tuple(text.getSelection(0)), (0, 9))
        attributes, start, end = text.getAttributes(3)
        self.assertEqual((start, end), (0, 22))
        parsed = dict(pair.split(":", 1) for pair in attributes.split(";") if pair)
        self.assertEqual(parsed.get("family-name"), '"MS Sans Serif"')
        self.assertEqual(parsed.get("style"), "normal")
        # The first two characters side by side inside the text area.
        area_x, area_y, area_width, area_height = area.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        first = text.getCharacterExtents(0, self.pyatspi.DESKTOP_COORDS)
        second = text.getCharacterExtents(1, self.pyatspi.DESKTOP_COORDS)
        for x, y, width, height in (first, second):
            self.assertGreater(width, 0)
            self.assertTrue(area_x <= x and x + width <= area_x + area_width, (first, second))
            self.assertTrue(area_y <= y and y + height <= area_y + area_height, (first, second))
        self.assertLessEqual(abs(second[0] - (first[0] + first[2])), 1, (first, second))

    def test_moving_the_caret_in_a_big_text_answers_at_once(self):
        # 100 MB of 80-column lines, loaded through the Open dialog as a user would.
        line = "Árvíztűrő tükörfúrógép, " * 3 + "a" * 6
        lines = 1_250_000
        folder = tempfile.mkdtemp(prefix="irka-a11y-")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "nagy.txt")
        with open(path, "wb") as file:
            file.write(((line + "\r\n") * 10_000).encode("cp1250") * (lines // 10_000))
        characters = lines * (len(line) + 1)
        self.open_file(path)
        area = self.text_area()
        text = area.queryText()
        wait_for("the big text in the text area", lambda: text.characterCount == characters, timeout=240)
        moves = []
        calls = []
        for offset in (0, characters // 2 + 3, characters - 5, characters // 3, 7 * characters // 8):
            started = time.monotonic()
            answers = []
            for ask in (lambda: text.setCaretOffset(offset), lambda: text.caretOffset,
                        lambda: text.getTextAtOffset(offset, self.pyatspi.TEXT_BOUNDARY_LINE_START),
                        lambda: text.getTextAtOffset(offset, self.pyatspi.TEXT_BOUNDARY_WORD_START),
                        lambda: text.getCharacterExtents(offset, self.pyatspi.DESKTOP_COORDS)):
                asked = time.monotonic()
                answers.append(ask())
                calls.append(time.monotonic() - asked)
            moves.append(time.monotonic() - started)
            _, caret, (row, start, end), word, extents = answers
            with self.subTest(offset=offset):
                self.assertEqual(caret, offset)
                self.assertTrue(start <= offset < end and row, (row, start, end))
                self.assertTrue(word[0], word)
                self.assertGreater(extents[2], 0)
        # Reported, never asserted: a caret move with the questions a screen reader asks after it
        # (caret, line, word, extents), each a round trip over the bus.
        print("caret moves with their questions in 100 MB: "
              + ", ".join(f"{seconds * 1000:.2f} ms" for seconds in moves)
              + f"; slowest single call {max(calls) * 1000:.2f} ms")

    def open_file(self, path):
        """Opens a file through Fájl > Megnyitás, typing its name into the dialog."""
        self.press_without_waiting(self.menu_item("Fájl", "Megnyitás"))
        dialog = wait_for("the dialog Megnyitás", lambda: self.find_dialog("Megnyitás"))
        showing = self.pyatspi.STATE_SHOWING
        name_field = wait_for("the dialog's file name field", lambda: [
            node for node in self.find_all(self.pyatspi.ROLE_TEXT, dialog)
            if node.getState().contains(showing) and node.getState().contains(self.pyatspi.STATE_EDITABLE)
            and not node.getState().contains(self.pyatspi.STATE_MULTI_LINE)])
        name_field[0].queryEditableText().setTextContents(path)
        buttons = [button for button in self.find_all(self.pyatspi.ROLE_PUSH_BUTTON, dialog)
                   if button.name == "Megnyitás" and button.getState().contains(showing)]
        self.assertEqual(len(buttons), 1, [button.name for button in self.find_all(self.pyatspi.ROLE_PUSH_BUTTON, dialog)])
        self.press_without_waiting(buttons[0])
        wait_for("the dialog Megnyitás to close", lambda: self.find_dialog("Megnyitás") is None, timeout=240)

    def press_without_waiting(self, node):
        """Sends the Press action without waiting for the reply.

        Qt answers DoAction only when the action's handler returns, and a handler that runs a
        modal dialog returns when the dialog closes; a caller that waited would stall.
        """
        from gi.repository import Gio, GLib  # pylint: disable=import-outside-toplevel

        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names, node.name)
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        (address,) = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                       GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        message = Gio.DBusMessage.new_method_call(node.app.bus_name, node.path, "org.a11y.atspi.Action", "DoAction")
        message.set_body(GLib.Variant("(i)", (names.index("Press"),)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        bus.flush_sync(None)
        self.addCleanup(bus.close_sync, None)

    def press(self, node):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names, node.name)
        action.doAction(names.index("Press"))


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--desktop-entry", required=True)
    ARGS = parser.parse_args()
    if os.environ.get(INSIDE_SESSION) != "1":
        return enter_private_session()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(AccessibleWindow)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
