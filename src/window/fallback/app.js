// Stand-in page: shows what the program answers to `app_info` and wires the window controls.
(function () {
  'use strict';
  var bridge = window.__VUZI__;
  var card = document.getElementById('info');
  function show(id, text) { document.getElementById(id).textContent = text; }
  function failed(message) {
    card.className = 'card failed';
    var p = document.getElementById('info-error');
    p.hidden = false;
    p.textContent = String(message);
  }
  if (!bridge) {
    failed('The program is not available');
    return;
  }
  bridge.invoke('app_info', {}).then(function (info) {
    show('info-name', info.name);
    show('info-version', info.version);
    show('info-platform', info.platform);
    card.className = 'card answered';
  }, failed);

  document.querySelectorAll('[data-window]').forEach(function (button) {
    button.addEventListener('click', function () {
      bridge.invoke(button.getAttribute('data-window'), {}).catch(function () {});
    });
  });
  document.querySelectorAll('[data-drag-region]').forEach(function (region) {
    region.addEventListener('mousedown', function (e) {
      if (e.button !== 0 || e.target !== region) return;
      if (e.detail === 2) bridge.invoke('window_toggle_maximize', {}).catch(function () {});
      else bridge.invoke('window_start_drag', {}).catch(function () {});
    });
  });
})();
