// The features that draw the fleet's flows, each registered once before the first render. The
// features that fill the overview's slots are registered in overview.ts, loaded with that page.
import "../ops/register";
import "../config/register";
