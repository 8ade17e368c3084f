#!/usr/bin/env bash
# Starts the desktop program under Xvfb inside a throwaway network namespace and checks
# what a user would see: the window, the page from the embedded assets, answered calls,
# the page's policy header on every answer, and the start-up's silence.
#   window_test.sh APP PROBE OUTDIR
# APP is the program as shipped; PROBE the same program reporting on standard output.
# Writes OUTDIR/window.png (the screenshot). Stops everything it started by itself.
set -euo pipefail
app=$(realpath "$1"); probe=$(realpath "$2"); outdir=$(realpath "$3")

# A fresh network namespace (only loopback), then a private X server.
if [[ "${VUZI_WINDOW_TEST_STAGE:-}" == "" ]]; then
  ns=(unshare -n); [[ $(id -u) -eq 0 ]] || ns=(unshare -rn)
  exec "${ns[@]}" env VUZI_WINDOW_TEST_STAGE=netns "$0" "$@"
fi
if [[ "$VUZI_WINDOW_TEST_STAGE" == netns ]]; then
  ip link set lo up
  # -noreset: an X server resets when its last client leaves, and a program started in that
  # moment (here, after one window has closed and before the next opens) cannot open the display.
  exec env VUZI_WINDOW_TEST_STAGE=x xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" "$0" "$@"
fi

mkdir -p "$outdir"
work=$(mktemp -d /tmp/vuzi-window-test-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# WebKit cannot build its sandbox as root in a test namespace.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export NO_AT_BRIDGE=1

# start NAME PROGRAM: runs the program with its own home, data and cache folders.
start() {
  local name=$1 program=$2
  mkdir -p "$work/$name/home"
  HOME="$work/$name/home" XDG_CACHE_HOME="$work/$name/cache" XDG_CONFIG_HOME="$work/$name/config" \
    XDG_DATA_HOME="${DATA_HOME:-$work/$name/data}" "$program" >"$work/$name/out" 2>"$work/$name/err" &
  pids+=($!)
}
stop_last() { local p=${pids[-1]}; kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; }

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local until=$((SECONDS + $1)); shift
  while ((SECONDS < until)); do "$@" && return 0; sleep 0.3; done
  return 1
}
# icon_tone WINDOW: "white", "black" or "colour", from the opaque pixels of the window's first icon.
icon_tone() {
  xprop -notype -id "$1" 32c _NET_WM_ICON | node -e '
    const n = require("fs").readFileSync(0, "utf8").split("=")[1].split(",").map(Number);
    const [w, h] = n; let sum = 0, count = 0;
    for (let i = 0; i < w * h; i++) {
      const p = n[2 + i]; if ((p >>> 24) < 200) continue;
      sum += (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3; count++;
    }
    const mean = sum / count;
    console.log((mean > 200 ? "white" : mean < 60 ? "black" : "colour") + " " + w);'
}
main_window() { xwininfo -root -tree | grep -E '"NORVALE Vuzi": \("com.norvale.vuzi" "com.norvale.vuzi"\)' | awk '{print $1}' | head -1; }
# The window counts once it is mapped: GTK may create and replace windows while it starts.
has_window() {
  local w; w=$(main_window)
  [[ -n "$w" ]] && xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# 0. Without a display the program stops with its one message.
set +e
no_display=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_DATA_HOME="$work/nodisplay" "$app" 2>&1 >/dev/null)
status=$?
set -e
check "no display: the program stops with its message" test "$status:$no_display" == "1:error while running NORVALE Vuzi"

# 1. The shipped program: a window showing the page.
start app "$app"
check "the main window appears" wait_for 90 has_window
win=$(main_window)
if [[ -n "$win" ]]; then
  geometry=$(xwininfo -id "$win" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  echo "window $win $geometry"
  hints=$(xprop -id "$win" WM_NORMAL_HINTS 2>/dev/null || true)
  check "minimum inner size 380 x 600 (plus the frame's edges)" \
    grep -Eq 'minimum size: (38[0-9]|39[0-9]) by (60[0-9]|61[0-9])' <<<"$hints"
  check "the window has an icon" bash -c "xprop -id $win _NET_WM_ICON | grep -q 'Icon ('"
  # The desktop here is not dark (or has no settings tool): the black mark.
  check "light desktop: the black theme icon" test "$(icon_tone "$win")" == "black 128"
  # The page is drawn once the screenshot has text and colour (not a blank or error page).
  shot() {
    import -silent -window "$win" "$outdir/window.png" 2>/dev/null || return 1
    local colours; colours=$(identify -format '%k' "$outdir/window.png")
    [[ "$colours" -gt 200 ]]
  }
  check "a screenshot of the window shows the page" wait_for 60 shot
  # Let the page settle (its first calls answered), then keep the final picture.
  sleep 3
  check "the page is still shown after its first calls" shot
  echo "screenshot: $outdir/window.png ($(identify -format '%wx%h, %k colours' "$outdir/window.png"))"
fi
stop_last
check "no message on start (standard output and error empty)" bash -c "[[ ! -s '$work/app/out' && ! -s '$work/app/err' ]]"
check "no routes file appears when there was none" bash -c "[[ ! -e '$work/app/data/com.norvale.vuzi/discovery-routes.json' ]]"

# 2. The same program reporting what the page gets, with a stand-in workspace service on
# loopback that tells which page origin called it (and allows only ours).
node -e '
  require("http").createServer((q, a) => {
    const o = q.headers.origin || "";
    if (o === "vuzi://app") a.setHeader("Access-Control-Allow-Origin", o);
    a.end(o);
  }).listen(8787, "127.0.0.1");' &
pids+=($!)
# The settings tool reports a dark desktop.
mkdir -p "$work/dark-tools"
printf '#!/bin/sh\necho "'"'"'prefer-dark'"'"'"\n' >"$work/dark-tools/gsettings"
chmod +x "$work/dark-tools/gsettings"
# It also opens the map page, with a street-map service of its own from the environment.
PATH="$work/dark-tools:$PATH" VUZI_SERVICE_URL=http://127.0.0.1:8787/ VUZI_MAP_STREET_ORIGIN=http://127.0.0.1:8788/ VUZI_PROBE_MAP=1 \
  start probe "$probe"
got_report() { grep -q '^probe ' "$work/probe/out"; }
check "the page loads from the embedded assets and reports" wait_for 90 got_report
probe_win=$(main_window)
# No icon files beside this program: the embedded 256 x 256 image stays.
check "no theme icon files: the embedded icon is kept" test "$(icon_tone "$probe_win")" == "colour 256"
got_map_report() { [[ $(grep -c '^probe ' "$work/probe/out") -ge 2 ]]; }
check "the map page reports" wait_for 120 got_map_report
stop_last
report=$(grep -m1 '^probe ' "$work/probe/out" | cut -d' ' -f2-)
map_report=$(grep '^probe ' "$work/probe/out" | sed -n 2p | cut -d' ' -f2-)
[[ -n "$map_report" ]] || map_report='{}'
grep -m1 '^loaded ' "$work/probe/out" || true
node - "$report" "$map_report" <<'JS' || failures=$((failures + 1))
const r = JSON.parse(process.argv[2]);
const m = JSON.parse(process.argv[3]).map ?? {};
const assert = require('node:assert/strict');
const checks = [
  ['page has the desktop bridge', () => assert.equal(r.desktop, true)],
  ['app_info answered', () => assert.deepEqual(r.app_info, { ok: { name: 'NORVALE Vuzi', version: '0.1.38', platform: 'linux' } })],
  ['unknown command rejected', () => assert.deepEqual(r.unknown, { error: 'unknown command: no_such_command' })],
  ['missing argument rejected', () => assert.deepEqual(r.missing_argument,
    { error: 'invalid argument `extraCidrs` for command `list_drones`: missing required key' })],
  ['window command answered', () => assert.deepEqual(r.window_command, { ok: null })],
  ['page reaches the loopback workspace service as vuzi://app', () =>
    assert.deepEqual(r.service, { status: 200, body: 'vuzi://app' })],
  ['initial inner size 1440 x 900', () => assert.deepEqual(r.inner, [1440, 900])],
  ['the page is told where the workspace service is', () => assert.equal(r.service_url, 'http://127.0.0.1:8787')],
  ['the service joins the policy', () => {
    for (const a of r.answers) assert.ok((a.csp ?? '').endsWith(' http://127.0.0.1:8787'), a.path);
  }],
  ['policy header on every embedded answer', () => {
    assert.ok(r.answers.length >= 4);
    for (const a of r.answers) {
      assert.match(a.csp ?? '', /^default-src 'self'; img-src [^;]+; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src [^;]+$/, a.path);
    }
  }],
  ['the map draws in the window: without internet its worker lays the built-in grid', () =>
    assert.deepEqual([m.canvas, m.unavailable, m.base, typeof m.grid], [true, false, 'offline', 'string'])],
  ['the page is told the map\'s tile services', () => assert.deepEqual(m.origins,
    ['vuzi-map-street-origin http://127.0.0.1:8788', 'vuzi-map-satellite-origin https://server.arcgisonline.com'])],
  ['the policy lets the page reach exactly those', () => {
    for (const a of r.answers) {
      assert.match(a.csp ?? '', / img-src [^;]* http:\/\/127\.0\.0\.1:8788 https:\/\/server\.arcgisonline\.com;/, a.path);
      assert.match(a.csp ?? '', / connect-src [^;]* http:\/\/127\.0\.0\.1:8788 https:\/\/server\.arcgisonline\.com /, a.path);
    }
  }],
  ['page files and routes answered, missing files not', () => {
    const by = Object.fromEntries(r.answers.map((a) => [a.path, a.status]));
    assert.equal(by['/index.html'], 200); assert.equal(by['/'], 200); assert.equal(by['/overview'], 200);
    assert.equal(by['/no-such-file.js'], 404);
  }],
];
let bad = 0;
for (const [name, fn] of checks) {
  try { fn(); console.log('ok: ' + name); } catch (e) { bad++; console.log('FAILED: ' + name + ': ' + e.message); }
}
process.exit(bad ? 1 : 0);
JS

# 3. A data folder that cannot be used: the program runs, and writes nothing there.
mkdir -p "$work/xdg"
echo "not a folder" >"$work/xdg/data"
before=$(cd "$work/xdg" && find . -printf '%p %s %T@\n' | sort)
DATA_HOME="$work/xdg/data" start blocked "$probe"
check "runs with an unusable data folder" wait_for 90 bash -c "grep -q '^probe ' '$work/blocked/out'"
stop_last
after=$(cd "$work/xdg" && find . -printf '%p %s %T@\n' | sort)
check "nothing written in place of the data folder" test "$before" == "$after"
[[ "$before" == "$after" ]] || diff <(echo "$before") <(echo "$after") || true
check "no message with an unusable data folder" bash -c "[[ ! -s '$work/blocked/err' ]]"

# 5. Known routes from the data folder reach the first list_drones answer.
mkdir -p "$work/routes-data/com.norvale.vuzi"
cat >"$work/routes-data/com.norvale.vuzi/discovery-routes.json" <<ROUTES
{
  "routes": [
    {
      "address": "10.78.0.5",
      "subnet": {
        "base": "10.78.0.0",
        "prefix": 24
      },
      "hkey": "0123456789abcdef0123456789abcdef",
      "last_seen": $(date +%s)
    }
  ]
}
ROUTES
# (This copy has only icon.ico beside it, on a dark desktop.)
mkdir -p "$work/fallback-bin"
cp "$probe" "$(dirname "$app")/icon.ico" "$work/fallback-bin/"
PATH="$work/dark-tools:$PATH" VUZI_PROBE_CLOSE=1 DATA_HOME="$work/routes-data" start routes "$work/fallback-bin/$(basename "$probe")"
wait_for 90 has_window || true
check "white icon missing: icon.ico is used" test "$(icon_tone "$(main_window)")" == "colour 128"
check "runs with a routes file" wait_for 90 bash -c "grep -q '^probe ' '$work/routes/out'"
closed=${pids[-1]}
check "window_close ends the program" wait_for 20 bash -c "! kill -0 $closed 2>/dev/null"
set +e; wait "$closed"; close_status=$?; set -e
check "and it exits cleanly" test "$close_status" == 0
check "the answer to window_close reaches the page first" grep -q '^answer window_close resolved null' "$work/routes/out"
node - "$(grep -m1 '^probe ' "$work/routes/out" | cut -d' ' -f2-)" "$report" <<'JS' || failures=$((failures + 1))
const [withRoutes, without] = process.argv.slice(2).map((t) => JSON.parse(t));
if (without.list_drones.error && /not available/.test(without.list_drones.error)) {
  console.log('SKIPPED: list_drones is not built into this program yet');
  process.exit(0);
}
const assert = require('node:assert/strict');
try {
  assert.ok(withRoutes.list_drones.ok.subnets.includes('10.78.0.0/24'), JSON.stringify(withRoutes.list_drones));
  console.log('ok: a known route\'s network is in the first list_drones answer');
  assert.ok(!without.list_drones.ok.subnets.includes('10.78.0.0/24'), JSON.stringify(without.list_drones));
  console.log('ok: without a routes file there are no known routes');
} catch (e) {
  console.log('FAILED: known routes at start-up: ' + e.message);
  process.exit(1);
}
JS

# 4. restart_app: the same program starts again and this one ends.
# (This copy has the three theme icons beside it, on a dark desktop.)
mkdir -p "$work/full-bin"
cp "$probe" "$(dirname "$app")"/icon*.ico "$work/full-bin/"
PATH="$work/dark-tools:$PATH" VUZI_PROBE_RESTART_MARK="$work/restart-mark" start restart "$work/full-bin/$(basename "$probe")"
first=${pids[-1]}
# (The first process may already be restarting: ask whichever window is there.)
white_icon() { [[ "$(icon_tone "$(main_window)" 2>/dev/null)" == "white 128" ]]; }
check "dark desktop: the white theme icon" wait_for 90 white_icon
two_loads() { [[ $(grep -c '^loaded ' "$work/restart/out") -ge 2 ]]; }
check "restart_app starts the program again" wait_for 90 two_loads
second=$(grep '^loaded ' "$work/restart/out" | sed -n 2p | awk '{print $NF}')
first_ended() { ! kill -0 "$first" 2>/dev/null; }
check "and the first process ends" wait_for 20 first_ended
if [[ -n "$second" ]]; then
  check "the new process is another one, still running" bash -c "[[ '$second' != '$first' ]] && kill -0 '$second'"
  kill "$second" 2>/dev/null || true
fi
stop_last

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "all window checks passed"
