// What the rest of the page uses of the configurations: the saved configurations of the active
// workspace (`useConfigs()`, `configs.settingsOf(id)`, `configs.equalTo(values)`), the editor
// (`openConfigEditor`), the held-back keys, and a drone's read values.

export { configs, useConfigs, type ConfigEntry, type ConfigsSnapshot } from "./store";
export { openConfigEditor, closeConfigEditor, type EditorRequest } from "./editorHost";
export { filterSettings, isHeldBack, HELD_BACK, type Settings } from "./values";
export { readValues } from "./fleetValues";
