/*
 * A test-build hook set that prints each bridge answer and each page load to standard output.
 * After a load, it runs a script in the page through the page's own bridge and prints the JSON
 * report it returns. Environment variables add optional steps after the report: restarting once,
 * closing the window, or signing in and reloading onto the map page for a second report.
 * probe_attach must be called with the window before the page loads, or only the load line is
 * printed.
 */
#include "window/probe.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>

namespace vuzi::shell {
namespace {

// Set by probe_attach and read by the load hook. While it is null, loads are only reported and no
// script runs.
MainWindow* g_window = nullptr;

// Calls through the page's own bridge the way the page does, and asks the page's
// origin for a few files to see the answers' headers.
constexpr const char* kProbe = R"JS(
  const out = { desktop: !!(window.__VUZI__ && window.__VUZI__.desktop) };
  // On the map page (see VUZI_PROBE_MAP): whether the map draws, its worker running under
  // the page's policy (the built-in style's grid is laid by it), and what the page was told.
  if (location.hash === '#/map') {
    const until = Date.now() + 60000;
    let box = null;
    while (Date.now() < until) {
      box = document.querySelector('.map-box');
      if ((box && box.dataset.grid) || (box && box.dataset.base === 'online') || document.querySelector('.map-unavailable')) break;
      await new Promise((r) => setTimeout(r, 250));
    }
    out.map = {
      base: box ? box.dataset.base || null : null,
      grid: box ? box.dataset.grid || null : null,
      canvas: !!document.querySelector('.map-box canvas.maplibregl-canvas'),
      unavailable: !!document.querySelector('.map-unavailable'),
      origins: [...document.querySelectorAll('meta[name^="vuzi-map-"]')].map((m) => m.name + ' ' + m.content),
    };
    return JSON.stringify(out);
  }
  const call = async (cmd, args) => {
    try { return { ok: await window.__VUZI__.invoke(cmd, args) }; } catch (e) { return { error: e }; }
  };
  out.app_info = await call('app_info', {});
  out.unknown = await call('no_such_command', {});
  out.missing_argument = await call('list_drones', {});
  out.window_command = await call('window_start_drag', {});
  out.list_drones = await call('list_drones', { extraCidrs: [] });
  out.answers = [];
  const paths = ['/index.html', '/', '/overview', '/no-such-file.js'];
  for (const e of performance.getEntriesByType('resource'))
    if (e.name.startsWith(location.origin)) paths.push(new URL(e.name).pathname);
  for (const path of paths) {
    const r = await fetch(path, { cache: 'no-store' });
    out.answers.push({ path, status: r.status, csp: r.headers.get('content-security-policy') });
  }
  // The workspace service on loopback, across origins.
  try {
    const r = await fetch('http://127.0.0.1:8787/origin', { cache: 'no-store' });
    out.service = { status: r.status, body: await r.text() };
  } catch (e) {
    out.service = { error: String(e) };
  }
  out.inner = [window.innerWidth, window.innerHeight];
  const meta = document.querySelector('meta[name="vuzi-service-url"]');
  out.service_url = meta ? meta.content : null;
  return JSON.stringify(out);
)JS";

}  // namespace

ShellHooks probe_hooks() {
  ShellHooks h;
  // Each line is flushed at once, so a test reading the pipe sees it before the process exits or
  // restarts.
  h.on_answer = [](const std::string& cmd, bool ok, const std::string& payload) {
    std::printf("answer %s %s %s\n", cmd.c_str(), ok ? "resolved" : "rejected", payload.c_str());
    std::fflush(stdout);
  };
  h.on_loaded = [](const std::string& uri) {
    std::printf("loaded %s pid %d\n", uri.c_str(), int(getpid()));
    std::fflush(stdout);
    if (g_window)
      g_window->run_async(kProbe, [](std::optional<std::string> report) {
        std::printf("probe %s\n", report ? report->c_str() : "failed");
        std::fflush(stdout);
        // Asked to, the first run restarts itself the way the page does after an update.
        const char* mark = g_getenv("VUZI_PROBE_RESTART_MARK");
        // The mark file keeps the restart to the first run. After the restart the file exists, so
        // the restarted process does not restart again. The restart is asked for only if the mark
        // could be written.
        if (mark && !g_file_test(mark, G_FILE_TEST_EXISTS) && g_file_set_contents(mark, "1", 1, nullptr))
          g_window->run_script("window.__VUZI__.invoke('restart_app', {});");
        // Asked to, it closes its window through the page's window controls.
        if (g_getenv("VUZI_PROBE_CLOSE")) g_window->run_script("window.__VUZI__.invoke('window_close', {});");
        // Asked to, it signs in and opens the map page once, for a second report from there.
        static bool map_asked = false;
        // on_loaded fires again after the reload and runs the probe once more. On the map page the
        // script returns the map report early. The static flag keeps that second run from
        // reloading yet again.
        if (g_getenv("VUZI_PROBE_MAP") && !map_asked) {
          map_asked = true;
          g_window->run_script(
              "localStorage.setItem('norvale-link.session', JSON.stringify({email: 'probe@norvale.example', "
              "org: 'Personal Workspace', role: 'Owner', expiresAt: null}));"
              "location.hash = '#/map'; location.reload();");
        }
      });
  };
  return h;
}

void probe_attach(MainWindow& window) { g_window = &window; }

}  // namespace vuzi::shell
