/*
 * Sets or deletes the SystemUsesLightTheme value under the current user's Personalize key, and
 * records its original state on the first change so restore_desktop_theme can put it back.
 */
#include <windows.h>

#include "platform/theme_fixture.hpp"

namespace vuzi::app::testing {

namespace {
constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kValue = L"SystemUsesLightTheme";
bool saved = false;
bool had_value = false;
DWORD saved_value = 0;
}  // namespace

void set_desktop_theme(DesktopTheme theme) {
  // Only the first call after a restore records the original, so repeated changes keep the value
  // that was there before any of them.
  if (!saved) {
    DWORD size = sizeof saved_value;
    had_value = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &saved_value, &size) ==
                ERROR_SUCCESS;
    saved = true;
  }
  if (theme == DesktopTheme::Unset) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    return;
  }
  const DWORD light = theme == DesktopTheme::Light ? 1 : 0;
  RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &light, sizeof light);
}

void restore_desktop_theme() {
  if (!saved) return;
  if (had_value)
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &saved_value, sizeof saved_value);
  else
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
  // Clearing the flag lets a later set_desktop_theme record the original again.
  saved = false;
}

}  // namespace vuzi::app::testing
