// The features that draw the fleet's flows, each registered once before the first render; those
// that fill the overview's slots come with the overview (overview.ts).
import "../ops/register";
import "../config/register";
