import { describe, expect, it } from "vitest";
import { BASE_SOURCES, cityStyleUrl, DEFAULT_ORIGINS, mapOrigins, offlineStyle, onlineStyle, originOf, probeUrl, satelliteStyle } from "./styles";

const doc = (metas: Record<string, string>) => {
  const d = document.implementation.createHTMLDocument("x");
  for (const [name, content] of Object.entries(metas)) {
    const m = d.createElement("meta");
    m.name = name;
    m.content = content;
    d.head.appendChild(m);
  }
  return d;
};

describe("tile service origins", () => {
  it.each([
    ["https://tiles.example.org", "https://tiles.example.org"],
    ["https://tiles.example.org/", "https://tiles.example.org"],
    ["http://10.0.0.5:8080", "http://10.0.0.5:8080"],
    ["  https://Tiles.Example.org:443/styles  ", "https://tiles.example.org"],
    ["ftp://tiles.example.org", null],
    ["javascript:alert(1)", null],
    ["https://user:pw@tiles.example.org", null],
    ["tiles.example.org", null],
    ["", null],
  ])("%s → %s", (text, want) => {
    expect(originOf(text)).toBe(want);
  });

  it("come from the page's meta elements, else the build's", () => {
    expect(mapOrigins(doc({}))).toEqual(DEFAULT_ORIGINS);
    expect(mapOrigins(doc({ "vuzi-map-street-origin": "http://127.0.0.1:9000", "vuzi-map-satellite-origin": "https://imagery.example" }))).toEqual({
      street: "http://127.0.0.1:9000",
      satellite: "https://imagery.example",
    });
    expect(mapOrigins(doc({ "vuzi-map-street-origin": "not a url" })).street).toBe(DEFAULT_ORIGINS.street);
  });
});

describe("base map styles", () => {
  const origins = { street: "https://street.example", satellite: "https://sat.example" };

  it("city: positron on the light theme, dark on the dark theme", () => {
    expect(cityStyleUrl(origins, "light")).toBe("https://street.example/styles/positron");
    expect(cityStyleUrl(origins, "dark")).toBe("https://street.example/styles/dark");
    expect(onlineStyle("city", "dark", origins)).toBe("https://street.example/styles/dark");
  });

  it("satellite: imagery then places, 256 px tiles, the same on both themes", () => {
    const s = satelliteStyle(origins);
    expect(s.layers.map((l) => [l.id, "source" in l ? l.source : null])).toEqual([
      ["base", "base"],
      ["places", "places"],
    ]);
    expect(s.sources.base).toMatchObject({
      type: "raster",
      tileSize: 256,
      tiles: ["https://sat.example/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"],
    });
    expect(s.sources.places).toMatchObject({
      type: "raster",
      tileSize: 256,
      tiles: ["https://sat.example/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}"],
    });
    expect(onlineStyle("satellite", "light", origins)).toEqual(onlineStyle("satellite", "dark", origins));
  });

  it("asks the style again for the city map, a tile for the satellite map", () => {
    expect(probeUrl("city", "light", origins)).toBe("https://street.example/styles/positron");
    expect(probeUrl("satellite", "dark", origins)).toBe("https://sat.example/ArcGIS/rest/services/World_Imagery/MapServer/tile/0/0/0");
  });

  it("built-in style: a background and the grid, needing nothing from outside", () => {
    for (const theme of ["light", "dark"] as const) {
      const s = offlineStyle(theme);
      expect(s.layers.map((l) => l.type)).toEqual(["background", "line", "line"]);
      expect(JSON.stringify(s)).not.toMatch(/https?:/);
      expect(s.glyphs).toBeUndefined();
      expect(s.sprite).toBeUndefined();
    }
    expect(offlineStyle("light")).not.toEqual(offlineStyle("dark"));
  });

  it("counts only the base map's own sources as its tiles", () => {
    expect(BASE_SOURCES.satellite("base")).toBe(true);
    expect(BASE_SOURCES.satellite("vuzi-drones")).toBe(false);
    expect(BASE_SOURCES.city("openmaptiles")).toBe(true);
    expect(BASE_SOURCES.city("vuzi-drones")).toBe(false);
    expect(BASE_SOURCES.city("grid")).toBe(false);
  });
});
