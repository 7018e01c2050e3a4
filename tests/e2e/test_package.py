"""The Debian package that scripts/package.sh builds into build-package/: what
it holds (the program, a valid desktop entry and AppStream metainfo under one
application id, the theme icons, the manual page), its dependencies as
dpkg-shlibdeps computed them, lintian's verdict, and the program unpacked from
it starting on the test desktop and closing cleanly.

scripts/test.sh builds the package before the tests; $ZAX_PACKAGE_DIR (set by
CTest) or ../../build-package is where the .deb is looked for.
"""

import configparser
import glob
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_DIR = os.environ.get('ZAX_PACKAGE_DIR') or os.path.join(HERE, '..', '..', 'build-package')
APP_ID = 'io.example.zax'
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
XML_LANG = '{http://www.w3.org/XML/1998/namespace}lang'

_unpacked = {}


def package():
    """The .deb and the folder it is unpacked in (once per run)."""
    if not _unpacked:
        debs = sorted(glob.glob(os.path.join(PACKAGE_DIR, '*.deb')))
        if len(debs) != 1:
            raise AssertionError(f'want exactly one .deb in {PACKAGE_DIR}, found {debs}: '
                                 'run bash scripts/package.sh first')
        root = tempfile.mkdtemp(prefix='zax-deb-')
        subprocess.run(['dpkg-deb', '-x', debs[0], root], check=True)
        _unpacked.update(deb=debs[0], root=root)
    return _unpacked['deb'], _unpacked['root']


def tearDownModule():
    if _unpacked:
        shutil.rmtree(_unpacked['root'], ignore_errors=True)


def field(name):
    deb, _ = package()
    return subprocess.run(['dpkg-deb', '-f', deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def unpacked(relative):
    return os.path.join(package()[1], relative)


def run(argv):
    return subprocess.run(argv, capture_output=True, text=True, check=False, timeout=300)


def desktop_entry():
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(unpacked(f'usr/share/applications/{APP_ID}.desktop'), encoding='utf-8') as f:
        parser.read_file(f)
    return parser['Desktop Entry']


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
        raise AssertionError(f'{path} is not a PNG')
    return struct.unpack('>II', head[16:24])


class PackageContentsTest(unittest.TestCase):

    def test_holds_the_program_and_its_manual_page(self):
        program = unpacked('usr/bin/zax')
        self.assertTrue(os.path.isfile(program) and os.access(program, os.X_OK), program)
        with open(program, 'rb') as f:
            self.assertEqual(f.read(4), b'\x7fELF')
        self.assertTrue(os.path.isfile(unpacked('usr/share/man/man1/zax.1.gz')))
        completion = unpacked('usr/share/bash-completion/completions/zax')
        with open(completion, encoding='utf-8') as f:
            self.assertIn('complete -F _zax zax', f.read())
        result = run(['bash', '-n', completion])
        self.assertEqual(result.returncode, 0, result.stderr)
        for doc in ('copyright', 'changelog.gz'):
            self.assertTrue(os.path.isfile(unpacked(f'usr/share/doc/zax/{doc}')), doc)

    def test_desktop_entry_is_valid_and_starts_the_program_with_its_icon(self):
        path = unpacked(f'usr/share/applications/{APP_ID}.desktop')
        result = run(['desktop-file-validate', path])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ''))
        entry = desktop_entry()
        self.assertEqual(entry['Type'], 'Application')
        self.assertEqual(entry['Name'], 'ZAX定时关机')
        self.assertIn('Utility', entry['Categories'].split(';'))
        self.assertEqual(entry['Exec'].split()[0], 'zax')
        self.assertEqual(entry['Icon'], APP_ID)

    def test_metainfo_is_valid_and_launches_the_desktop_entry(self):
        path = unpacked(f'usr/share/metainfo/{APP_ID}.metainfo.xml')
        result = run(['appstreamcli', 'validate', '--no-net', path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ET.parse(path).getroot()
        self.assertEqual(component.get('type'), 'desktop-application')
        self.assertEqual(component.findtext('id'), APP_ID)
        self.assertEqual(component.findtext('launchable[@type="desktop-id"]'), f'{APP_ID}.desktop')
        self.assertEqual(component.findtext('provides/binary'), 'zax')
        self.assertIsNotNone(component.find('content_rating'))
        summaries = {s.get(XML_LANG): s.text for s in component.findall('summary')}
        self.assertEqual(set(summaries), {None, 'zh_CN'}, 'a summary in English and in Chinese')
        paragraphs = {p.get(XML_LANG) for p in component.findall('description/p')}
        self.assertEqual(paragraphs, {None, 'zh_CN'}, 'a description in English and in Chinese')

    def test_theme_icon_at_every_size(self):
        for size in ICON_SIZES:
            path = unpacked(f'usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png')
            with self.subTest(size=size):
                self.assertTrue(os.path.isfile(path), path)
                self.assertEqual(png_size(path), (size, size))

    def test_control_fields(self):
        depends = [d.strip().split()[0] for d in field('Depends').split(',')]
        # Computed from the binary: the Qt libraries it links, not a fixed list.
        self.assertIn('libqt6widgets6', depends)
        self.assertIn('libqt6dbus6', depends)
        # A face for Chinese, so that an install without recommends is readable.
        alternatives = [[a.strip().split()[0] for a in d.split('|')] for d in field('Depends').split(',')]
        self.assertIn(['fonts-noto-cjk', 'fonts-wqy-microhei', 'fonts-arphic-uming'], alternatives)
        self.assertEqual(field('Package'), 'zax')
        self.assertEqual(field('Section'), 'utils')
        self.assertIn('@', field('Maintainer'))
        self.assertTrue(field('Description'))

    def test_lintian_reports_no_errors(self):
        deb, _ = package()
        result = run(['lintian', '--no-tag-display-limit', deb])
        errors = [line for line in result.stdout.splitlines() if line.startswith('E:')]
        self.assertEqual(errors, [], result.stdout)


class UnpackedProgramTest(DesktopTestCase):

    def test_starts_from_the_package_and_closes_with_0(self):
        d = self.desktop
        program = self.start_program(binary=unpacked('usr/bin/zax'))
        win = d.find_window(MAIN_TITLE)
        self.assertTrue(d.is_viewable(win))
        self.assertEqual(d.geometry(win), (50, 50) + pos.MAIN_SIZE)
        # Desktops tie the window to its menu entry by this name.
        self.assertIn(desktop_entry()['StartupWMClass'], d.wm_class(win))
        self.grab('main-window', win)
        d.click(win, *pos.CLOSE)
        self.assertEqual(program.wait(10), 0, program.log())
        wait_until(lambda: not d.find_windows(MAIN_TITLE), 5, what='the window to go away')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
