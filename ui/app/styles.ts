// Every component stylesheet but the map's, in one file at the start and in one order. Pages
// and dialogs load their scripts on first use, their styles come with the first paint all the
// same. A component's rule over a shared control's (a dialog's width, a select's height) wins by
// coming later, so the order is the frame's, then the pages' and dialogs' as the page imports
// them. The build keeps these imports (`keepStyleImports` in vite.config.ts).
import "../shell/Brand.module.css";
import "./Sidebar.module.css";
import "../shell/Toast.module.css";
import "./Bell.module.css";
import "./GlobalSearch.module.css";
import "../shell/LangSwitch.module.css";
import "../shell/Menu.module.css";
import "./UserButton.module.css";
import "./TopBar.module.css";
import "./WindowBar.module.css";
import "../account/account.module.css";
import "../shell/Select.module.css";
import "../shell/StatCards.module.css";
import "../shell/Dialog.module.css";
import "../shell/Copyable.module.css";
import "../fleet/parts.module.css";
import "../fleet/DroneDrawer.module.css";
import "../map/LazyMapView.module.css";
import "../map/MapCard.module.css";
import "../install/Claim.module.css";
import "../install/Progress.module.css";
import "../fleet/FleetTable.module.css";
import "../fleet/CameraView.module.css";
import "../fleet/Overview.module.css";
import "../pages/ActivityPage.module.css";
import "../shell/Switch.module.css";
import "../pages/SettingsPage.module.css";
import "../config/ConfigEditor.module.css";
import "../config/ShareFlow.module.css";
import "../ops/parts.module.css";
import "../ops/OperationDialog.module.css";
import "../install/InstallFlow.module.css";
