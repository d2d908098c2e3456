# The keys of the Orca run (run.sh), pressed through AT-SPI, each step
# waiting until the focus got where it should; afterwards Orca's speech is
# printed under the step that caused it.
import os
import re
import sys
import time

import gi
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk  # noqa: E402
import pyatspi  # noqa: E402

RUN = os.environ['ORCA_RUN']
STEPS = []


def application():
    for _ in range(60):
        for app in pyatspi.Registry.getDesktop(0):
            if app and app.name and 'vellobar' in app.name.lower():
                return app
        time.sleep(0.5)
    sys.exit('the program did not appear on the AT-SPI bus')


APP = application()


def focused():
    found, stack = None, [APP]
    while stack:
        obj = stack.pop()
        try:
            if obj.getState().contains(pyatspi.STATE_FOCUSED):
                # A list that leads with its active row reports the row as
                # focused: name the list too, so a step can wait for either.
                found = f"{obj.getRoleName()} '{obj.name}'"
                parent = obj.parent
                if parent is not None:
                    found += f" in {parent.getRoleName()} '{parent.name}'"
            stack.extend(obj[i] for i in range(obj.childCount))
        except Exception:
            pass
    return found or ''


def step(title):
    STEPS.append((time.time() % 86400, title))


def key(name, times=1, pause=1.2):
    code = Gdk.keyval_from_name(name)
    for _ in range(times):
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_SYM)
        time.sleep(pause)


def type_text(text, pause=0.2):
    for ch in text:
        pyatspi.Registry.generateKeyboardEvent(0, ch, pyatspi.KEY_STRING)
        time.sleep(pause)


def tab_to(part, name='Tab', limit=40):
    for _ in range(limit):
        if part in focused():
            return
        key(name, pause=0.5)
    print(f'!! the focus did not reach {part}; it is on {focused()}')


time.sleep(5)
step('Tab to the scan shortcuts'); tab_to("list box 'Scan Shortcuts'")
step('Down'); key('Down')
step('Down'); key('Down')
step('Up'); key('Up')
step('Shift+Tab to the device button'); tab_to('Device Settings:', 'ISO_Left_Tab')
step('Enter on the device button'); key('Return', pause=2.5)
step('Tab to the device list'); tab_to("list box 'Device Settings'")
step('Down in the device list'); key('Down', pause=1.5)
step('Tab to Open'); tab_to("push button 'Open'")
step('Enter (Open)'); key('Return', pause=3)
step('Tab to the device button'); tab_to('Device Settings:')
step('Tab to Locate Features'); tab_to('Locate Features')
step('type "res"'); type_text('res'); time.sleep(2)
step('Down'); key('Down', pause=1.5)
step('Down'); key('Down', pause=1.5)
step('Escape'); key('Escape', pause=1)
step('Escape'); key('Escape', pause=1)
step('Shift+Tab to Scan'); tab_to("push button 'Scan'", 'ISO_Left_Tab')
step('Enter (scan, three slow pages)'); key('Return', pause=9)
step('Delete'); key('Delete', pause=1.5)
step('Right'); key('Right', pause=1.5)
step('Delete'); key('Delete', pause=1.5)
step('Delete'); key('Delete', pause=1.5)
step('Tab to Back'); tab_to("push button 'Back'")
step('Enter on Back'); key('Return', pause=2)
step('Enter (Discard)'); key('Return', pause=2.5)
step('Tab'); key('Tab', pause=1)
step('Tab past Exit'); key('Tab', pause=1)
step('end')

speech = []
with open(os.path.join(RUN, 'orca-debug.txt'), errors='replace') as log:
    for line in log:
        m = re.match(r'(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: (.*)$', line)
        if m:
            text = re.sub(r"\{'established'.*$", '', m[4]).strip()
            speech.append((int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3]), text))
at = 0
for until, title in STEPS + [(1e9, '')]:
    while at < len(speech) and speech[at][0] < until:
        print('      ', speech[at][1])
        at += 1
    if title:
        print(title)
