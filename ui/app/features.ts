// The features that draw the fleet's flows and fill the overview's slots, each registered
// once before the first render.
import "../ops/register";
import "../install/register";
import "../config/register";
import "../map/register";
