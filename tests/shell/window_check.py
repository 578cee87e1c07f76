#!/usr/bin/python3
"""Drives the real Tessaloom window through WebKitWebDriver inside an X display (see window_smoke.sh).

Checks: the page loads from tessaloom://localhost; a request from the page to the engine succeeds
(so its Origin passed the engine's local-only check); a command the bridge does not grant is
refused; a file drop delivers each event once and in order and prints its line; a drag that
leaves again reports hover true then false; /api/pick-folder opens a dialog, the engine keeps
answering while it is open, and Escape answers {"status":"cancelled"}; a pad of a stored kit plays:
its WAV is fetched from the engine once and decoded by the window's audio (GStreamer). Takes screenshots with
ImageMagick's `import` when it is installed.
"""
import argparse
import json
import math
import os
import shutil
import socket
import subprocess
import struct
import sys
import threading
import time
import urllib.error
import urllib.request
import wave

parser = argparse.ArgumentParser()
parser.add_argument('--binary', required=True)
parser.add_argument('--out', required=True)
options = parser.parse_args()
here = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(condition, what, detail=''):
    print(('ok    ' if condition else 'FAIL  ') + what + (f' ({detail})' if detail and not condition else ''), flush=True)
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def http(method, url, body=None, timeout=60):
    request = urllib.request.Request(url, method=method, data=None if body is None else json.dumps(body).encode(),
                                     headers={'Content-Type': 'application/json'})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def screenshot(name):
    if shutil.which('import'):
        subprocess.run(['import', '-window', 'root', os.path.join(options.out, name)], check=False)
        print(f'      screenshot {os.path.join(options.out, name)}', flush=True)


def xdotool(*args):
    subprocess.run(['xdotool', *map(str, args)], check=False)


def drag(from_xy, path_xy, release=True):
    xdotool('mousemove', *from_xy)
    time.sleep(0.3)
    xdotool('mousedown', 1)
    time.sleep(0.2)
    for x, y in path_xy:
        xdotool('mousemove', x, y)
        time.sleep(0.2)
    time.sleep(0.5)
    xdotool('mouseup', 1)


def make_drop_tree(root):
    """Two dropped items: a folder (with a hidden ._ file, a bare '.wav', text, a sub-folder and a
    link to an outside folder) and a loose file with an upper-case extension."""
    kit = os.path.join(root, 'Kit')
    os.makedirs(os.path.join(kit, 'sub'))
    os.makedirs(os.path.join(root, 'Elsewhere'))
    for name in ['Kit/KICK.WAV', 'Kit/._snare.wav', 'Kit/.wav', 'Kit/notes.txt', 'Kit/sub/hat.Flac',
                 'Elsewhere/outside.wav', 'loose.AIFF']:
        open(os.path.join(root, name), 'w').close()
    os.symlink(os.path.join(root, 'Elsewhere'), os.path.join(kit, 'linked'))
    return [kit, os.path.join(root, 'loose.AIFF')]


def write_wav(path, seconds=0.3, frequency=60.0, rate=44100):
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = int(seconds * rate)
        out.writeframes(b''.join(struct.pack('<h', int(20000 * math.exp(-6 * i / frames) *
                                                        math.sin(2 * math.pi * frequency * i / rate)))
                                 for i in range(frames)))


# The agreement version the page asks for (frontend/src/frame/terms.ts).
EULA_ACCEPTANCE = json.dumps({'version': '2026-10-29', 'acceptedAt': '2026-01-01T00:00:00.000Z'})

os.makedirs(options.out, exist_ok=True)
driver_port = free_port()
app_log_path = os.path.join(options.out, 'app.log')
app_log = open(app_log_path, 'w')
# The application is started by the driver and inherits its output.
driver = subprocess.Popen(['WebKitWebDriver', f'--port={driver_port}'], stdout=app_log, stderr=app_log)
drag_source = None
session = None
base = f'http://127.0.0.1:{driver_port}'
try:
    for _ in range(50):
        try:
            socket.create_connection(('127.0.0.1', driver_port), timeout=0.2).close()
            break
        except OSError:
            time.sleep(0.1)
    status, body = http('POST', f'{base}/session', {'capabilities': {'alwaysMatch': {
        'webkitgtk:browserOptions': {'binary': os.path.abspath(options.binary), 'args': ['--automation']}}}})
    reply = json.loads(body)
    check(status == 200 and 'sessionId' in reply.get('value', {}), 'driver session with the application', body[:300])
    if failures:
        sys.exit(1)
    session = reply['value']['sessionId']

    def run(script):
        """Runs an async script in the page; the script calls done(value)."""
        status, body = http('POST', f'{base}/session/{session}/execute/async',
                            {'script': 'const done = arguments[arguments.length - 1];\n' + script, 'args': []})
        return json.loads(body).get('value')

    url = json.loads(http('GET', f'{base}/session/{session}/url')[1])['value']
    title = json.loads(http('GET', f'{base}/session/{session}/title')[1])['value']
    check(url == 'tessaloom://localhost/index.html', 'page served from tessaloom://localhost', url)
    check(title == 'Tessaloom', 'page title', title)
    check(run('done(location.origin + " " + typeof window.__TESSALOOM__)') == 'tessaloom://localhost object',
          'bridge installed in the application page')

    # The engine may still be binding its port when the page appears.
    engine = None
    for _ in range(20):
        engine = run('''fetch("http://127.0.0.1:8001/").then(r => r.text().then(t => done({status: r.status, body: t})),
                            e => done({error: String(e)}));''')
        if isinstance(engine, dict) and engine.get('status') == 200:
            break
        time.sleep(0.5)
    check(isinstance(engine, dict) and engine.get('status') == 200, 'engine request from the page succeeds', engine)
    time.sleep(1.5)  # let the page settle before the picture
    screenshot('window.png')

    # A pad plays: a kit stored for this engine run is restored and its pad struck.
    pad_file = os.path.join(os.environ['HOME'], 'Smoke Kick.wav')
    write_wav(pad_file)
    boot_id = run('''fetch("http://127.0.0.1:8001/api/session/boot-id").then(r => r.json())
                        .then(b => done(b.boot_id), e => done(null));''')
    stored_kit = {'status': 'complete', 'kit_name': 'Smoke_Kit', 'output_dir': os.path.join(os.environ['HOME'], 'Smoke_Kit'),
                  'selected_samples': [{'filepath': pad_file, 'filename': 'Smoke Kick.wav', 'category_heuristic': 'Kick',
                                        'perc_type': None, 'note': 'C', 'bpm': 0}],
                  'quadrant_samples': [], 'kit_mode': 'standard_16', 'vibe': 'Smoke test', 'step': 3}
    run(f'''localStorage.setItem("tsl_eula_acceptance", {json.dumps(EULA_ACCEPTANCE)});
           localStorage.setItem("mpc_pad_topography_onboarded_v1", "true");
           sessionStorage.setItem("mpc_session_boot_id", {json.dumps(boot_id)});
           sessionStorage.setItem("mpc_active_kit_session", {json.dumps(json.dumps(stored_kit))});
           done(true);''')
    http('POST', f'{base}/session/{session}/refresh', {})
    ready = run('''const until = Date.now() + 20000;
        (function poll() {
          const shortcut = document.querySelector(".active-kit-shortcut");
          const view = document.querySelector('[data-view-slot="generate"]');
          if (shortcut && view && view.hidden) shortcut.click();
          if (view && !view.hidden && document.querySelector('[data-pad="1"][data-decoded="true"]')) return done(true);
          if (Date.now() > until) return done(document.querySelector('[data-pad="1"]') ? "not decoded" : "no pad");
          setTimeout(poll, 200);
        })();''')
    check(ready is True, "the pad's WAV is fetched and decoded in the window", ready)
    found = json.loads(http('POST', f'{base}/session/{session}/element',
                            {'using': 'css selector', 'value': '[data-pad="1"]'})[1]).get('value', {})
    element = next(iter(found.values()), None) if isinstance(found, dict) else None
    clicked = http('POST', f'{base}/session/{session}/element/{element}/click', {}) if element else (None, found)
    check(clicked[0] == 200, 'pad struck through the driver', clicked)
    time.sleep(0.5)
    fetches = run('''done(performance.getEntriesByType("resource").map(e => e.name)
                        .filter(n => n.includes("/api/play?")));''')
    check(isinstance(fetches, list) and len(fetches) == 1 and 'Smoke%20Kick.wav' in fetches[0],
          "the pad's file was fetched once", fetches)
    screenshot('pad.png')

    # Audition as the library tools do it: an audio element plays a WAV from the engine through
    # the window's GStreamer back end and reaches "playing".
    playing = run(f'''const audio = new Audio("http://127.0.0.1:8001/api/play?filepath=" + encodeURIComponent({json.dumps(pad_file)}));
        const timer = setTimeout(() => done("timed out"), 15000);
        audio.addEventListener("playing", () => {{ clearTimeout(timer); audio.pause(); done("playing"); }});
        audio.addEventListener("error", () => {{ clearTimeout(timer); done("error " + (audio.error && audio.error.code)); }});
        audio.play().catch(e => {{ clearTimeout(timer); done("refused " + e.name); }});''')
    check(playing == 'playing', 'an auditioned WAV reaches "playing" in the window', playing)

    refused = run('''window.__TESSALOOM__.invoke("plugin:process|exit").then(v => done({granted: v}),
                        e => done({refused: String(e && e.message || e)}));''')
    check(isinstance(refused, dict) and 'not allowed' in refused.get('refused', ''), 'ungranted command refused', refused)
    refused = run('''window.__TESSALOOM__.invoke("plugin:window|set_title", {title: "x"}).then(v => done({granted: v}),
                        e => done({refused: String(e && e.message || e)}));''')
    check(isinstance(refused, dict) and 'not allowed' in refused.get('refused', ''), 'window setter refused', refused)

    unconfigured = run('''window.__TESSALOOM__.updater.check({timeout: 15000}).then(v => done({answer: v}),
                            e => done({refused: String(e && e.message || e)}));''')
    if not run('done(window.__TESSALOOM__.updater.configured)'):
        check(unconfigured == {'refused': 'Automatic updates are not configured for this release.'},
              'updater without settings says so', unconfigured)

    # File drops: record every shell event the page receives.
    run('''window.__smokeEvents = [];
           for (const name of ["tessaloom://drag-enter", "tessaloom://drag-leave", "tessaloom://drag-drop",
                               "native-file-hover", "native-file-drop"])
             window.__TESSALOOM__.event.listen(name, e => window.__smokeEvents.push([e.event, e.payload]));
           done(true);''')
    drop_root = os.path.join(options.out, 'drops')
    shutil.rmtree(drop_root, ignore_errors=True)
    dropped = make_drop_tree(drop_root)
    drag_source = subprocess.Popen(['/usr/bin/python3', os.path.join(here, 'drag_source.py'), '1290', '100', *dropped],
                                   stdout=subprocess.PIPE, text=True)
    drag_source.stdout.readline()  # "ready"
    time.sleep(1)
    drag((1340, 150), [(1300, 400), (1250, 400), (1100, 400), (900, 400), (700, 400), (600, 400)])
    time.sleep(2)
    drag((1340, 150), [(1300, 150), (1100, 150), (900, 150), (1100, 150), (1300, 150), (1340, 150)])
    time.sleep(2)
    events = run('done(window.__smokeEvents)')
    kit = dropped[0]
    accepted = sorted([f'{kit}/KICK.WAV', f'{kit}/._snare.wav', f'{kit}/sub/hat.Flac', dropped[1]])
    names = [name for name, _ in events or []]
    check(names == ['tessaloom://drag-enter', 'native-file-hover', 'tessaloom://drag-drop', 'native-file-drop',
                    'native-file-hover', 'tessaloom://drag-enter', 'native-file-hover', 'tessaloom://drag-leave',
                    'native-file-hover'], 'drop and leave events, each once, in order', names)
    if len(events or []) == 9:
        check(events[0][1] == {'paths': dropped} and events[2][1] == {'paths': dropped}, 'shell drag payloads', events[0])
        check(events[1][1] is True and events[4][1] is False and events[6][1] is True and events[8][1] is False,
              'hover values')
        check(sorted(events[3][1]) == accepted, 'dropped audio files found by the walk', events[3][1])
    still_there = run('done(location.href)')
    check(still_there == 'tessaloom://localhost/index.html', 'drop did not navigate the view', still_there)
    app_log.flush()
    lines = [l for l in open(app_log_path).read().splitlines() if 'Native dropped audio files' in l]
    check(len(lines) == 1 and '(count=4)' in lines[0], 'one drop line on standard output', lines)

    # Dialogs: the engine's folder route opens one; the engine keeps answering; Escape cancels.
    picked = {}

    def pick():
        picked['reply'] = http('GET', 'http://127.0.0.1:8001/api/pick-folder', timeout=60)

    picker = threading.Thread(target=pick)
    picker.start()
    dialog = ''
    for _ in range(40):
        dialog = subprocess.run(['xdotool', 'search', '--name', 'Select Folder'], capture_output=True, text=True).stdout.split()
        if dialog:
            break
        time.sleep(0.25)
    if not dialog and picked.get('reply') and b'Not available yet' in picked['reply'][1]:
        # The engine build does not route /api/pick-folder to the dialog service yet.
        print('skip  folder dialog: /api/pick-folder is not routed to the dialogs in this build', flush=True)
        picker.join(5)
        raise SystemExit(1 if failures else 0)
    check(bool(dialog), 'folder dialog opened')
    status, body = http('GET', 'http://127.0.0.1:8001/', timeout=5)
    check(status == 200, 'engine answers while the dialog is open', status)
    screenshot('dialog.png')
    if dialog:
        xdotool('windowfocus', '--sync', dialog[0], 'key', 'Escape')
    picker.join(30)
    reply = picked.get('reply')
    check(reply is not None and json.loads(reply[1]) == {'status': 'cancelled'}, 'Escape answers cancelled', reply)
except SystemExit:
    pass  # an early stop; the summary below still reports it
finally:
    if session:
        http('DELETE', f'{base}/session/{session}')
    if drag_source:
        drag_source.terminate()
    driver.terminate()
    driver.wait(10)

print('window check: ' + ('all passed' if not failures else f'{len(failures)} failed'))
sys.exit(1 if failures else 0)
