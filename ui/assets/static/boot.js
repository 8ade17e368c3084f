// Runs before the first paint, while the page's own script is still on its way: puts the
// stored theme on the document, so a dark page never shows light first. The page's theme
// code takes over from here and decides the same way.
(function () {
  var theme = null;
  try {
    theme = window.localStorage.getItem("norvale-link.theme");
  } catch {
    theme = null;
  }
  // "system" follows the computer, except on the sign-in pages (the page's public routes),
  // which keep it light.
  var signIn = /^#\/(login|register|forgot-password|legal\/privacy|legal\/terms|invite)(\?|$)/.test(window.location.hash);
  var dark =
    theme === "dark" ||
    (theme === "system" && !signIn && !!window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches);
  var resolved = dark ? "dark" : "light";
  document.documentElement.setAttribute("data-theme", resolved);
  document.documentElement.style.colorScheme = resolved;
})();
