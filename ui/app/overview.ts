// The overview page with the features that fill its slots: they come in the page's file, not
// the first one.
import "../install/register";
import "../map/register";

export { OverviewPage } from "../fleet/OverviewPage";
