#!/usr/bin/env python3
"""Installs Irka into an empty directory and checks the tree a desktop expects of it.

The desktop entry and the AppStream metainfo must pass desktop-file-validate and
appstreamcli validate; the icons must be the program's picture at the sizes their
folders name. Exits 77, saying why, when a validator is not installed.
"""

import argparse
import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

VALIDATORS = {
    "desktop-file-validate": "desktop-file-utils",
    "appstreamcli": "appstream",
}
ICON_SIZES = (32, 64, 128, 256)
PREFIX = "usr"
ARGS = None


def png_size(path):
    """Width and height from a PNG file's header chunk."""
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise ValueError(f"{path} is not a PNG file")
    return struct.unpack(">II", header[16:24])


def run(command):
    """Runs a validator and returns its exit code with everything it printed."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    print(f"$ {' '.join(os.path.basename(part) if i == 0 else part for i, part in enumerate(command))}")
    print(done.stdout.rstrip() or "(no output)")
    print(f"exit code {done.returncode}")
    return done.returncode, done.stdout


class InstalledTree(unittest.TestCase):
    root = None

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        os.makedirs(ARGS.work)
        env = dict(os.environ, DESTDIR=ARGS.work)
        subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", "/" + PREFIX],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        cls.root = os.path.join(ARGS.work, PREFIX)
        print("installed tree:")
        for folder, _, files in sorted(os.walk(cls.root)):
            for name in sorted(files):
                print("  /" + os.path.relpath(os.path.join(folder, name), ARGS.work))

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def desktop_entry(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.path("share", "applications", "irka.desktop"), encoding="utf-8")
        return parser["Desktop Entry"]

    def metainfo_files(self):
        folder = self.path("share", "metainfo")
        return [os.path.join(folder, name) for name in sorted(os.listdir(folder))]

    def test_tree_holds_program_entry_metainfo_and_icons(self):
        program = self.path("bin", "irka")
        self.assertTrue(os.access(program, os.X_OK), program)
        self.assertTrue(os.path.isfile(self.path("share", "applications", "irka.desktop")))
        self.assertEqual(len(self.metainfo_files()), 1)
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.path("share", "icons", "hicolor", f"{size}x{size}", "apps", "irka.png")
                self.assertEqual(png_size(icon), (size, size))

    def test_small_icon_is_the_windows_own_picture(self):
        with open(self.path("share", "icons", "hicolor", "32x32", "apps", "irka.png"), "rb") as installed, \
                open(os.path.join(ARGS.source, "resources", "irka.png"), "rb") as own:
            self.assertEqual(installed.read(), own.read())

    def test_desktop_entry_starts_the_program_without_claiming_files(self):
        entry = self.desktop_entry()
        rows = [
            ("Type", "Application"),
            ("Name", "Irka"),
            ("Exec", "irka"),
            ("Icon", "irka"),
            ("Terminal", "false"),
        ]
        for key, value in rows:
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), value)
        self.assertLessEqual({"Utility", "TextEditor"}, set(filter(None, entry["Categories"].split(";"))))
        self.assertNotIn("MimeType", entry)
        self.assertTrue(any(ch in entry["Comment"] for ch in "áéíóöőúüű"), entry["Comment"])

    def test_metainfo_launches_the_desktop_entry(self):
        (metainfo,) = self.metainfo_files()
        component = ElementTree.parse(metainfo).getroot()
        component_id = component.findtext("id")
        self.assertEqual(os.path.basename(metainfo), f"{component_id}.metainfo.xml")
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), "irka.desktop")
        self.assertEqual(component.findtext("provides/binary"), "irka")
        self.assertEqual(component.findtext("name"), self.desktop_entry()["Name"])

    def test_validators_accept_the_files(self):
        (metainfo,) = self.metainfo_files()
        commands = [
            [shutil.which("desktop-file-validate"), self.path("share", "applications", "irka.desktop")],
            [shutil.which("appstreamcli"), "validate", "--no-net", "--pedantic", "--explain", metainfo],
            [shutil.which("appstreamcli"), "validate-tree", "--no-net", self.root],
        ]
        for command in commands:
            with self.subTest(command=" ".join(command[1:-1])):
                code, output = run(command)
                self.assertEqual(code, 0, output)
                if command[0].endswith("desktop-file-validate"):
                    self.assertEqual(output.strip(), "", "desktop-file-validate warns")
                else:
                    # Even a pedantic remark ("P: ...") counts: the validators pass with them.
                    remarks = [line for line in output.splitlines() if re.match(r"[EWIP]: ", line)]
                    self.assertEqual(remarks, [], output)

    def test_newest_release_is_the_project_version(self):
        (metainfo,) = self.metainfo_files()
        releases = ElementTree.parse(metainfo).getroot().findall("releases/release")
        self.assertTrue(releases, "the metainfo lists no release")
        with open(os.path.join(ARGS.source, "CMakeLists.txt"), encoding="utf-8") as lists:
            version = re.search(r"project\(\w+ VERSION ([0-9.]+)", lists.read()).group(1)
        self.assertEqual(releases[0].get("version"), version)
        self.assertRegex(releases[0].get("date") or "", r"^\d{4}-\d{2}-\d{2}$")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    ARGS = parser.parse_args()
    for tool, package in VALIDATORS.items():
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (Debian package {package})")
            return 77
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(InstalledTree)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
