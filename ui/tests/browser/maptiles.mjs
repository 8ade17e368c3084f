// Stand-ins for the two tile services, for tests and screenshots that need the base map's
// normal look inside a namespace without internet: a small street style built from inline
// GeoJSON around the map's initial view, and generated satellite tiles. Also records which
// style and tile paths the page asked for.
import { deflateSync } from "node:zlib";
import { createServer } from "node:http";

export const DEFAULT_STREET = "https://tiles.openfreemap.org";
export const DEFAULT_SATELLITE = "https://server.arcgisonline.com";

const COLOURS = {
  positron: { land: "#f2f0ec", water: "#c6dcef", park: "#dde9d4", road: "#ffffff", casing: "#d9d4cc", built: "#e9e5df" },
  dark: { land: "#1d2127", water: "#14243a", park: "#1f2a22", road: "#39414c", casing: "#262b33", built: "#23272e" },
};

const poly = (ring) => ({ type: "Feature", properties: {}, geometry: { type: "Polygon", coordinates: [ring] } });
const line = (coords, kind = "main") => ({ type: "Feature", properties: { kind }, geometry: { type: "LineString", coordinates: coords } });

// A river through the middle, a few parks and districts, a grid of streets.
function features() {
  const river = [];
  const bank = [];
  for (let i = 0; i <= 40; i++) {
    const lat = 50.2 + i * 0.0125;
    const lng = 30.56 + Math.sin(i / 4) * 0.035;
    river.push([lng - 0.012, lat]);
    bank.push([lng + 0.012, lat]);
  }
  const water = poly([...river, ...bank.reverse(), river[0]]);
  const rect = (w, s, e, n) => poly([[w, s], [e, s], [e, n], [w, n], [w, s]]);
  const parks = [rect(30.44, 50.43, 30.47, 50.455), rect(30.6, 50.46, 30.64, 50.48), rect(30.5, 50.39, 30.53, 50.41)];
  const built = [rect(30.38, 50.4, 30.52, 50.5), rect(30.6, 50.38, 30.72, 50.5)];
  const roads = [];
  for (let k = 0; k < 14; k++) roads.push(line([[30.3, 50.36 + k * 0.012], [30.8, 50.37 + k * 0.012]], k % 4 ? "minor" : "main"));
  for (let k = 0; k < 16; k++) roads.push(line([[30.32 + k * 0.03, 50.34], [30.33 + k * 0.03, 50.56]], k % 4 ? "minor" : "main"));
  return { water, parks, built, roads };
}

export function mockStyle(name) {
  const c = COLOURS[name] ?? COLOURS.positron;
  const f = features();
  const fc = (list) => ({ type: "FeatureCollection", features: list });
  return {
    version: 8,
    name: `mock ${name}`,
    sources: {
      water: { type: "geojson", data: fc([f.water]) },
      parks: { type: "geojson", data: fc(f.parks) },
      built: { type: "geojson", data: fc(f.built) },
      roads: { type: "geojson", data: fc(f.roads) },
    },
    layers: [
      { id: "land", type: "background", paint: { "background-color": c.land } },
      { id: "built", type: "fill", source: "built", paint: { "fill-color": c.built } },
      { id: "parks", type: "fill", source: "parks", paint: { "fill-color": c.park } },
      { id: "water", type: "fill", source: "water", paint: { "fill-color": c.water } },
      { id: "roads-casing", type: "line", source: "roads", paint: { "line-color": c.casing, "line-width": ["match", ["get", "kind"], "main", 5, 2.5] } },
      { id: "roads", type: "line", source: "roads", paint: { "line-color": c.road, "line-width": ["match", ["get", "kind"], "main", 3.5, 1.5] } },
    ],
  };
}

// ---- PNG tiles -------------------------------------------------------------------------

const CRC = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
/** A 256 × 256 RGBA tile coloured by the function (x, y) → [r, g, b, a = 255]. */
export function png(colour) {
  const size = 256;
  const row = size * 4 + 1;
  const raw = Buffer.alloc(row * size);
  for (let y = 0; y < size; y++) {
    raw[y * row] = 0;
    for (let x = 0; x < size; x++) {
      const [r, g, b, a = 255] = colour(x, y);
      const o = y * row + 1 + x * 4;
      raw[o] = r;
      raw[o + 1] = g;
      raw[o + 2] = b;
      raw[o + 3] = a;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// Fields and woods, a little noise: an aerial picture at a glance.
const noise = (x, y, s) => {
  const v = Math.sin(x * 12.9898 + y * 78.233 + s * 37.719) * 43758.5453;
  return v - Math.floor(v);
};
export function satelliteTile(z, x, y) {
  return png((px, py) => {
    const gx = x * 256 + px;
    const gy = y * 256 + py;
    const tone = noise(Math.floor(gx / 37), Math.floor(gy / 29), z);
    const grain = noise(gx, gy, 1) * 18;
    const base = tone < 0.3 ? [58, 82, 52] : tone < 0.6 ? [104, 118, 74] : tone < 0.85 ? [140, 132, 96] : [96, 104, 110];
    return base.map((c) => Math.max(0, Math.min(255, Math.round(c + grain - 9))));
  });
}
const CLEAR = png(() => [0, 0, 0, 0]);

/**
 * Routes the page's requests for the two tile services to the stand-ins. Answers the list
 * of requested URLs (style and tile requests, in order).
 */
export async function routeTiles(target, { street = DEFAULT_STREET, satellite = DEFAULT_SATELLITE } = {}) {
  const requests = [];
  await target.route(street + "/**", (route) => {
    const url = new URL(route.request().url());
    requests.push(url.href);
    const m = /^\/styles\/([a-z-]+)$/.exec(url.pathname);
    if (!m) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({ status: 200, contentType: "application/json", headers: { "Access-Control-Allow-Origin": "*" }, body: JSON.stringify(mockStyle(m[1])) });
  });
  await target.route(satellite + "/**", (route) => {
    const url = new URL(route.request().url());
    requests.push(url.href);
    const m = /\/tile\/(\d+)\/(\d+)\/(\d+)$/.exec(url.pathname);
    if (!m) return route.fulfill({ status: 404, body: "" });
    const body = url.pathname.includes("World_Imagery") ? satelliteTile(Number(m[1]), Number(m[3]), Number(m[2])) : CLEAR;
    return route.fulfill({ status: 200, contentType: "image/png", headers: { "Access-Control-Allow-Origin": "*" }, body });
  });
  return requests;
}

// ---- Vector tiles ------------------------------------------------------------------------

/** Protocol-buffer writing, just what a vector tile needs. */
const varint = (n) => {
  const out = [];
  while (n > 0x7f) {
    out.push((n & 0x7f) | 0x80);
    n = Math.floor(n / 128);
  }
  out.push(n);
  return Buffer.from(out);
};
const field = (no, wire, body) => Buffer.concat([varint((no << 3) | wire), wire === 2 ? varint(body.length) : Buffer.alloc(0), body]);
const zigzag = (n) => (n << 1) ^ (n >> 31);
const packed = (nums) => Buffer.concat(nums.map(varint));

/** Geometry commands of a path of tile coordinates (closed for a polygon). */
function geometry(points, close) {
  const out = [];
  let cx = 0;
  let cy = 0;
  const move = (x, y) => {
    out.push(zigzag(x - cx), zigzag(y - cy));
    cx = x;
    cy = y;
  };
  out.push((1 & 7) | (1 << 3));
  move(...points[0]);
  out.push((2 & 7) | ((points.length - 1) << 3));
  for (const p of points.slice(1)) move(...p);
  if (close) out.push((7 & 7) | (1 << 3));
  return out;
}

function vectorLayer(name, features) {
  const parts = [field(15, 0, varint(2)), field(1, 2, Buffer.from(name))];
  for (const f of features) parts.push(field(2, 2, Buffer.concat([field(3, 0, varint(f.type)), field(4, 2, packed(geometry(f.points, f.type === 3)))])));
  parts.push(field(5, 0, varint(4096)));
  return field(3, 2, Buffer.concat(parts));
}

/**
 * A vector tile of the stand-in street map: land over the whole tile, a lake and a wood in
 * two of its corners, and two roads across it. Every tile looks alike, plainly not blank.
 */
export function vectorTile() {
  const rect = (x0, y0, x1, y1) => ({ type: 3, points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]] });
  return Buffer.concat([
    vectorLayer("land", [rect(0, 0, 4096, 4096)]),
    vectorLayer("water", [rect(300, 300, 1900, 1900)]),
    vectorLayer("park", [rect(2300, 2300, 3800, 3800)]),
    vectorLayer("road", [
      { type: 2, points: [[0, 2048], [4096, 2048]] },
      { type: 2, points: [[2048, 0], [2048, 4096]] },
    ]),
  ]);
}

/** The stand-in street style fed by vector tiles of the same server. */
export function vectorStyle(name, origin) {
  const c = COLOURS[name] ?? COLOURS.positron;
  return {
    version: 8,
    name: `mock vector ${name}`,
    sources: { omt: { type: "vector", url: `${origin}/planet` } },
    layers: [
      { id: "background", type: "background", paint: { "background-color": c.land } },
      { id: "land", type: "fill", source: "omt", "source-layer": "land", paint: { "fill-color": c.built } },
      { id: "water", type: "fill", source: "omt", "source-layer": "water", paint: { "fill-color": c.water } },
      { id: "park", type: "fill", source: "omt", "source-layer": "park", paint: { "fill-color": c.park } },
      { id: "road", type: "line", source: "omt", "source-layer": "road", paint: { "line-color": c.casing, "line-width": 4 } },
    ],
  };
}
export const VECTOR_COLOURS = COLOURS;

/**
 * The same stand-ins as a real HTTP server on loopback, for a bridge told to use it as
 * both tile services. Answers its origin, the requested paths (with their User-Agent) and
 * a close function. `vector`: the street style draws vector tiles of this server instead
 * of inline shapes; `delay(ms)` slows every tile answer from then on.
 */
export async function serveTiles({ vector = false } = {}) {
  const requests = [];
  const agents = [];
  let delayMs = 0;
  const sockets = new Set();
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    requests.push(url.pathname);
    agents.push(req.headers["user-agent"] ?? "");
    const cors = { "Access-Control-Allow-Origin": "*" };
    const style = /^\/styles\/([a-z-]+)$/.exec(url.pathname);
    if (style) {
      res.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify(vector ? vectorStyle(style[1], origin) : mockStyle(style[1])));
      return;
    }
    if (vector && url.pathname === "/planet") {
      res.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify({ tilejson: "3.0.0", tiles: [`${origin}/planet/v1/{z}/{x}/{y}.pbf`], minzoom: 0, maxzoom: 14 }));
      return;
    }
    if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
    if (vector && /^\/planet\/v1\/\d+\/\d+\/\d+\.pbf$/.test(url.pathname)) {
      res.writeHead(200, { ...cors, "Content-Type": "application/x-protobuf" }).end(vectorTile());
      return;
    }
    const tile = /\/tile\/(\d+)\/(\d+)\/(\d+)$/.exec(url.pathname);
    if (tile) {
      const body = url.pathname.includes("World_Imagery") ? satelliteTile(Number(tile[1]), Number(tile[3]), Number(tile[2])) : CLEAR;
      res.writeHead(200, { ...cors, "Content-Type": "image/png" }).end(body);
      return;
    }
    res.writeHead(404, cors).end();
  });
  server.on("connection", (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    agents,
    delay: (ms) => (delayMs = ms),
    // Open keep-alive connections are cut too: afterwards the service is plainly gone.
    close: () => new Promise((r) => {
      server.close(r);
      for (const s of sockets) s.destroy();
    }),
  };
}
