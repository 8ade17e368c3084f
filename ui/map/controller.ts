// The map of one view: a MapLibre map with the base map, the drones' markers, their
// trajectories and, while the tile services are out of reach, the built-in grid style.
// Framework-free; the React view hands it what to show.

import { Map as MapLibreMap, Marker, NavigationControl, setWorkerUrl } from "maplibre-gl";
import workerUrl from "maplibre-gl/dist/maplibre-gl-worker.mjs?url";
import type { Basemap, ResolvedTheme } from "../shell/prefs";
import { BaseWatch, reachable, type BaseMode } from "./baseWatch";
import { INITIAL_CENTER, INITIAL_ZOOM, LARGE_FLEET, viewMove, type LngLat } from "./geo";
import { gridLabel, gridLines, gridStep, gridValues, type Bounds } from "./grid";
import { hiddenLabels, type PlacedMarker } from "./declutter";
import { DOT, HALO, LABEL_GAP, LABEL_HEIGHT, lookKey, lookOfKey, markerElement, markerImage, styleMarker, themeColours, type MarkerColours } from "./markers";
import type { SavedArea } from "../lib/contract";
import { areaHolding, areaInView, savedBase, savedExtras, savedStyleUrl, savedTileUrl } from "./offline/areaStyle";
import { BASE_SOURCES, GRID_SOURCE, OFFLINE_COLOURS, offlineStyle, onlineStyle, probeUrl, type MapOrigins } from "./styles";
import { loadWorld, type WorldLayer } from "./world";

/** One drone as the map shows it. */
export interface ViewDrone {
  id: string;
  name: string;
  online: boolean;
  lat: number;
  lng: number;
  /** Trajectory points, oldest first, ending at the drone; null for none. */
  trail: LngLat[] | null;
}

/** The map's own texts, in the page's language. */
export interface MapLabels {
  map: string;
  zoomIn: string;
  zoomOut: string;
}

export interface ControllerOptions {
  controls: boolean;
  labels: MapLabels;
  basemap: Basemap;
  theme: ResolvedTheme;
  origins: MapOrigins;
  onSelect(id: string): void;
  onMode(mode: BaseMode): void;
  /** While offline: the saved area the view shows, or null for the world layer. */
  onOfflineView?(area: SavedArea | null): void;
}

const DRONE_SOURCE = "vuzi-drones";
const DRONE_LAYER = "vuzi-drones";

let workerSet = false;

/** The page's map view element carries its map, for the browser tests and the benchmark. */
export interface MapElement extends HTMLDivElement {
  vuziMap?: MapLibreMap;
}

export class MapController {
  readonly map: MapLibreMap;
  private readonly overlay: HTMLCanvasElement;
  private readonly watch: BaseWatch;
  private readonly resize: ResizeObserver | null;
  private basemap: Basemap;
  private theme: ResolvedTheme;
  private offline = false;
  private drones: ViewDrone[] = [];
  private selected: string | null = null;
  private trails = true;
  private shownKey: string | null = null;
  private markers = new Map<string, { marker: Marker; el: HTMLButtonElement; at: LngLat; name: string; labelWidth: number }>();
  private large = false;
  private gridStepNow = 0;
  private laidSignature = "";
  /** Width of each drawn name label, by marker image. */
  private labelWidths = new Map<string, number>();
  private colours: MarkerColours;
  private destroyed = false;
  /** Saved areas, newest first: their tiles are preferred to the service's. */
  private areas: SavedArea[] = [];
  private outlines: Bounds[] = [];
  private world: WorldLayer | null = null;
  private offlineGeneration = 0;
  private readonly savedBase = savedBase(document.baseURI);
  private readonly onOnline = () => this.watch.probeNow();

  constructor(
    private readonly container: MapElement,
    private readonly opts: ControllerOptions,
  ) {
    if (!workerSet) {
      // The worker is a file of the page itself, so the page's policy lets it run.
      setWorkerUrl(new URL(workerUrl, document.baseURI).href);
      workerSet = true;
    }
    this.basemap = opts.basemap;
    this.theme = opts.theme;
    this.colours = themeColours(container);
    this.watch = new BaseWatch(
      {
        setTimeout: (fn, ms) => window.setTimeout(fn, ms),
        clearTimeout: (h) => window.clearTimeout(h as number),
        reachable: (url, ms) => reachable(url, ms),
      },
      {
        offline: () => this.showOffline(),
        retry: () => this.setBase(this.basemap, this.theme, true),
        mode: (m) => {
          container.dataset.base = m;
          opts.onMode(m);
        },
      },
    );
    this.watch.start(probeUrl(this.basemap, this.theme, opts.origins));
    container.dataset.base = "loading";
    this.map = new MapLibreMap({
      container,
      style: onlineStyle(this.basemap, this.theme, opts.origins),
      center: INITIAL_CENTER,
      zoom: INITIAL_ZOOM,
      attributionControl: false,
      dragRotate: false,
      pitchWithRotate: false,
      touchPitch: false,
      maxPitch: 0,
      trackResize: false,
      transformRequest: (url, kind) => {
        if (kind !== "Tile") return { url };
        return { url: savedTileUrl(url, this.areas, opts.origins, this.savedBase) ?? url };
      },
      locale: { "Map.Title": opts.labels.map, "NavigationControl.ZoomIn": opts.labels.zoomIn, "NavigationControl.ZoomOut": opts.labels.zoomOut },
    });
    container.vuziMap = this.map;
    this.map.touchZoomRotate.disableRotation();
    this.map.keyboard.disableRotation();
    if (opts.controls) this.map.addControl(new NavigationControl({ showCompass: false }), "bottom-right");

    this.overlay = document.createElement("canvas");
    this.overlay.className = "map-overlay";
    this.overlay.setAttribute("aria-hidden", "true");
    const glCanvas = this.map.getCanvas();
    glCanvas.after(this.overlay);

    const m = this.map;
    m.on("style.load", () => this.styleLoaded());
    m.on("error", (e) => this.mapError(e as unknown as { sourceId?: string; tile?: unknown }));
    m.on("data", (e) => this.mapData(e as unknown as { sourceId?: string; tile?: unknown; dataType?: string }));
    m.on("move", () => this.draw());
    m.on("moveend", () => this.layGrid());
    m.on("resize", () => this.draw());
    m.on("load", () => {
      m.resize();
      this.draw();
    });
    m.on("styleimagemissing", (e) => this.addDroneImage(e.id));
    // Drones drawn by the map are hit-tested here, against where they are drawn now: the
    // map's own feature query misses them for a moment each time their data is laid again.
    m.on("click", (e) => {
      const id = this.large ? this.droneAt(e.point.x, e.point.y) : null;
      if (id) this.opts.onSelect(id);
    });
    m.on("mousemove", (e) => {
      if (!this.large || m.isMoving()) return;
      m.getCanvas().style.cursor = this.droneAt(e.point.x, e.point.y) ? "pointer" : "";
    });

    this.resize = typeof ResizeObserver !== "undefined" ? new ResizeObserver(() => !this.destroyed && m.resize()) : null;
    this.resize?.observe(container);
    window.addEventListener("online", this.onOnline);
  }

  /** A new base map or theme: load it on the same map. */
  setBase(basemap: Basemap, theme: ResolvedTheme, force = false) {
    if (!force && basemap === this.basemap && theme === this.theme) return;
    const themeChanged = theme !== this.theme;
    const sameMap = basemap === this.basemap;
    this.basemap = basemap;
    this.theme = theme;
    if (themeChanged) this.colours = themeColours(this.container);
    if (!force && sameMap && basemap === "satellite") {
      // The imagery is the same on both themes: only the built-in style and the drones' look follow.
      if (this.offline) void this.layOffline();
      else if (this.large) this.layDroneLayer();
      this.draw();
      return;
    }
    this.offline = false;
    this.container.dataset.offline = "false";
    this.watch.start(probeUrl(basemap, theme, this.opts.origins));
    this.map.setStyle(onlineStyle(basemap, theme, this.opts.origins), { diff: false });
  }

  /** The area in view and the zoom, for saving it. */
  view(): { area: Bounds; zoom: number } {
    return { area: this.bounds(), zoom: this.map.getZoom() };
  }

  /** Brings an area into view. */
  fitArea(b: Bounds) {
    this.map.fitBounds([[b.west, b.south], [b.east, b.north]], { padding: 40, animate: false });
  }

  /** Outlines of areas drawn over the map (saved areas while their list is open). */
  setOutlines(outlines: Bounds[]) {
    this.outlines = outlines;
    this.draw();
  }

  /** The saved areas changed: offline, the built-in style is laid again with them. */
  setAreas(areas: SavedArea[]) {
    this.areas = areas;
    if (this.offline) void this.layOffline();
  }

  setDrones(drones: ViewDrone[], selected: string | null) {
    this.drones = drones;
    this.selected = selected;
    const large = drones.length > LARGE_FLEET;
    if (large !== this.large) {
      this.large = large;
      if (large) this.clearMarkers();
      else this.removeDroneLayer();
    }
    if (large) this.layDroneLayer();
    else this.layMarkers();
    const { key, move } = viewMove(this.shownKey, drones, this.map.getZoom());
    this.shownKey = key;
    if (move.kind === "fit") this.map.fitBounds(move.bounds, { padding: move.padding, maxZoom: move.maxZoom, animate: false });
    else if (move.kind === "jump") this.map.jumpTo({ center: move.center, zoom: move.zoom });
    this.container.dataset.markers = String(drones.length);
    this.container.dataset.render = large ? "symbols" : "elements";
    this.draw();
  }

  /** The map's texts after a change of language. */
  setLabels(labels: MapLabels) {
    this.map.getCanvas().setAttribute("aria-label", labels.map);
    const name = (selector: string, text: string) => {
      const b = this.container.querySelector(selector);
      b?.setAttribute("title", text);
      b?.setAttribute("aria-label", text);
    };
    name(".maplibregl-ctrl-zoom-in", labels.zoomIn);
    name(".maplibregl-ctrl-zoom-out", labels.zoomOut);
  }

  setTrails(on: boolean) {
    if (on === this.trails) return;
    this.trails = on;
    this.draw();
  }

  destroy() {
    this.destroyed = true;
    this.watch.stop();
    this.resize?.disconnect();
    window.removeEventListener("online", this.onOnline);
    this.clearMarkers();
    delete this.container.vuziMap;
    this.map.remove();
  }

  // ---- Base map and the built-in style -------------------------------------------------

  private styleLoaded() {
    if (!this.offline) this.watch.styleLoaded();
    if (this.offline) this.layGrid();
    if (this.large) this.layDroneLayer();
    this.draw();
  }

  private isBaseSource(id: string | undefined) {
    return !!id && BASE_SOURCES[this.basemap](id);
  }

  /** A tile a saved area answered: it tells nothing about the service. */
  private fromArchive(tile: unknown): boolean {
    const c = (tile as { tileID?: { canonical?: { z: number; x: number; y: number } } } | undefined)?.tileID?.canonical;
    if (!c || !this.areas.length) return false;
    return !!areaHolding(this.areas, this.basemap === "city" ? "t" : "i", c.z, c.x, c.y);
  }

  private mapError(e: { sourceId?: string; tile?: unknown }) {
    // Handled here, so nothing is written to the console: a missing base map is expected in the field.
    if (this.offline) return;
    if (e.tile !== undefined || e.sourceId !== undefined) {
      if (this.isBaseSource(e.sourceId) && !this.fromArchive(e.tile)) this.watch.tileFailed();
    } else {
      this.watch.styleFailed();
    }
  }

  private mapData(e: { sourceId?: string; tile?: unknown; dataType?: string }) {
    if (this.offline || e.dataType !== "source" || e.tile === undefined) return;
    if (this.isBaseSource(e.sourceId) && !this.fromArchive(e.tile)) this.watch.tileLoaded();
  }

  private showOffline() {
    this.offline = true;
    this.container.dataset.offline = "true";
    this.gridStepNow = 0;
    // The grid at once; the world layer and the saved areas as soon as they are read.
    this.map.setStyle(offlineStyle(this.theme, { world: this.world }), { diff: false });
    void this.layOffline();
  }

  /** The built-in style with the world layer and the saved areas of the current base map. */
  private async layOffline() {
    const generation = ++this.offlineGeneration;
    const basemap = this.basemap;
    const theme = this.theme;
    const areas = this.areas;
    const world = (this.world ??= await loadWorld().catch(() => null));
    const styles = new Map<string, unknown>();
    if (basemap === "city")
      await Promise.all(
        areas.map(async (a) => {
          try {
            const r = await fetch(savedStyleUrl(this.savedBase, a.id, theme), { cache: "no-cache" });
            if (r.ok) styles.set(a.id, await r.json());
          } catch {
            // An area without its style shows the world layer there.
          }
        }),
      );
    if (generation !== this.offlineGeneration || !this.offline || this.destroyed) return;
    const extras = savedExtras(basemap, areas, styles, this.opts.origins, this.savedBase);
    this.gridStepNow = 0;
    this.map.setStyle(offlineStyle(theme, { world, ...extras }), { diff: false });
    this.container.dataset.world = world ? "true" : "false";
    this.container.dataset.savedAreas = String(basemap === "city" ? styles.size : areas.length);
  }

  /** Which of the two the operator looks at while offline: a saved area or the world layer. */
  private tellOfflineView() {
    if (!this.offline) return;
    const area = areaInView(this.areas, this.bounds());
    this.container.dataset.offlineView = area ? "saved" : "world";
    this.opts.onOfflineView?.(area);
  }

  /** The grid lines around the current view, laid when the view settles. */
  private layGrid() {
    if (!this.offline) return;
    this.tellOfflineView();
    const source = this.map.getSource(GRID_SOURCE) as { setData?: (d: unknown) => void } | undefined;
    if (!source?.setData) return;
    const b = this.bounds();
    this.gridStepNow = gridStep(b);
    source.setData(gridLines(b, this.gridStepNow));
    this.container.dataset.grid = String(this.gridStepNow);
    this.draw();
  }

  private bounds(): Bounds {
    const b = this.map.getBounds();
    return { west: b.getWest(), south: b.getSouth(), east: b.getEast(), north: b.getNorth() };
  }

  // ---- Markers --------------------------------------------------------------------------

  private layMarkers() {
    const seen = new Set<string>();
    for (const d of this.drones) {
      seen.add(d.id);
      const look = { id: d.id, name: d.name, online: d.online, selected: d.id === this.selected };
      let m = this.markers.get(d.id);
      if (!m) {
        const el = markerElement((id) => this.opts.onSelect(id));
        const marker = new Marker({ element: el, anchor: "center" }).setLngLat([d.lng, d.lat]).addTo(this.map);
        m = { marker, el, at: [d.lng, d.lat], name: "", labelWidth: 0 };
        this.markers.set(d.id, m);
      } else if (m.at[0] !== d.lng || m.at[1] !== d.lat) {
        m.marker.setLngLat([d.lng, d.lat]);
        m.at = [d.lng, d.lat];
      }
      styleMarker(m.el, look);
      if (m.name !== d.name || !m.labelWidth) {
        m.name = d.name;
        m.labelWidth = (m.el.lastElementChild as HTMLElement).offsetWidth;
      }
      m.el.style.zIndex = look.selected ? "2" : "";
    }
    for (const [id, m] of this.markers)
      if (!seen.has(id)) {
        m.marker.remove();
        this.markers.delete(id);
      }
  }

  /** Names that would cover another name or another drone's dot are left out until there is room. */
  private declutter() {
    const placed: PlacedMarker[] = [];
    for (const d of this.drones) {
      const m = this.markers.get(d.id);
      if (!m) continue;
      const p = this.map.project(m.at);
      placed.push({ id: d.id, x: p.x, y: p.y, labelWidth: m.labelWidth, selected: d.id === this.selected });
    }
    const hidden = hiddenLabels(placed);
    for (const [id, m] of this.markers) m.el.classList.toggle("label-hidden", hidden.has(id));
  }

  private clearMarkers() {
    for (const m of this.markers.values()) m.marker.remove();
    this.markers.clear();
  }

  /**
   * The drone drawn at a point of the map: its dot, or its name under it. Where names overlap
   * a neighbour's dot, the drone whose dot lies nearest.
   */
  private droneAt(x: number, y: number): string | null {
    let best: string | null = null;
    let bestDistance = Infinity;
    const labelTop = DOT / 2 + LABEL_GAP;
    for (const d of this.drones) {
      const p = this.map.project([d.lng, d.lat]);
      const distance = Math.hypot(x - p.x, y - p.y);
      let hit = distance <= DOT / 2;
      if (!hit) {
        const w = this.labelWidths.get(lookKey({ name: d.name, online: d.online, selected: d.id === this.selected }, this.theme));
        hit = w !== undefined && Math.abs(x - p.x) <= w / 2 && y >= p.y + labelTop && y <= p.y + labelTop + LABEL_HEIGHT;
      }
      if (hit && distance < bestDistance) {
        bestDistance = distance;
        best = d.id;
      }
    }
    return best;
  }

  private droneFeatures() {
    return {
      type: "FeatureCollection" as const,
      features: this.drones.map((d) => {
        const selected = d.id === this.selected;
        return {
          type: "Feature" as const,
          id: d.id,
          properties: { id: d.id, icon: lookKey({ name: d.name, online: d.online, selected }, this.theme), top: selected ? 1 : 0 },
          geometry: { type: "Point" as const, coordinates: [d.lng, d.lat] },
        };
      }),
    };
  }

  /** The drones as one symbol layer on top of the map, for a large fleet. */
  private layDroneLayer() {
    const m = this.map;
    try {
      const source = m.getSource(DRONE_SOURCE) as { setData?: (d: unknown) => void } | undefined;
      // Records are replaced on every poll; the map's data only when what it draws changed.
      const features = this.droneFeatures();
      const signature = features.features.map((f) => `${f.id}|${f.properties.icon}|${f.geometry.coordinates[0]}|${f.geometry.coordinates[1]}`).join("\n");
      if (source?.setData) {
        if (signature !== this.laidSignature) source.setData(features);
        this.laidSignature = signature;
        return;
      }
      this.laidSignature = signature;
      m.addSource(DRONE_SOURCE, { type: "geojson", data: features });
      m.addLayer({
        id: DRONE_LAYER,
        type: "symbol",
        source: DRONE_SOURCE,
        layout: {
          "icon-image": ["get", "icon"],
          "icon-anchor": "top",
          // The image's top edge lies this far above the dot's centre.
          "icon-offset": [0, -(DOT / 2 + HALO)],
          "icon-allow-overlap": true,
          "icon-ignore-placement": true,
          "symbol-sort-key": ["get", "top"],
          "symbol-z-order": "source",
        },
      });
    } catch {
      // The style is still being replaced; its load lays the layer.
    }
  }

  private removeDroneLayer() {
    const m = this.map;
    this.laidSignature = "";
    if (m.getLayer(DRONE_LAYER)) m.removeLayer(DRONE_LAYER);
    if (m.getSource(DRONE_SOURCE)) m.removeSource(DRONE_SOURCE);
  }

  private addDroneImage(id: string) {
    const look = lookOfKey(id);
    if (!look || this.map.hasImage(id)) return;
    const img = markerImage(look, this.colours);
    if (!img) return;
    this.labelWidths.set(id, img.labelWidth);
    this.map.addImage(id, { width: img.width, height: img.height, data: img.data }, { pixelRatio: img.pixelRatio });
  }

  // ---- The overlay: grid labels and trajectories ------------------------------------------

  private draw() {
    if (this.destroyed) return;
    const canvas = this.overlay;
    const w = this.container.clientWidth;
    const h = this.container.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(h * ratio);
      canvas.style.width = w + "px";
      canvas.style.height = h + "px";
    }
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    if (this.offline && this.gridStepNow) this.drawGridLabels(ctx, w, h);
    if (!this.large) this.declutter();
    for (const b of this.outlines) this.drawOutline(ctx, b);
    let drawn = 0;
    if (this.trails) for (const d of this.drones) if (d.trail && this.drawTrail(ctx, d.trail)) drawn++;
    this.container.dataset.trails = String(drawn);
  }

  private drawOutline(ctx: CanvasRenderingContext2D, b: Bounds) {
    const nw = this.map.project([b.west, b.north]);
    const se = this.map.project([b.east, b.south]);
    ctx.save();
    ctx.setLineDash([6, 4]);
    ctx.lineWidth = 2;
    ctx.strokeStyle = this.colours.brand;
    ctx.fillStyle = this.alpha(this.colours.brand, 0.06);
    ctx.fillRect(nw.x, nw.y, se.x - nw.x, se.y - nw.y);
    ctx.strokeRect(nw.x, nw.y, se.x - nw.x, se.y - nw.y);
    ctx.restore();
  }

  private drawGridLabels(ctx: CanvasRenderingContext2D, w: number, h: number) {
    const b = this.bounds();
    const step = this.gridStepNow;
    const c = OFFLINE_COLOURS[this.theme];
    const centre = this.map.getCenter();
    ctx.font = `500 10.5px ${this.colours.font}`;
    ctx.lineWidth = 3;
    ctx.strokeStyle = c.halo;
    ctx.fillStyle = c.label;
    ctx.textBaseline = "bottom";
    ctx.textAlign = "left";
    for (const lng of gridValues(b.west, b.east, step)) {
      const x = this.map.project([lng, centre.lat]).x;
      if (x < 40 || x > w - 60) continue;
      const text = gridLabel(lng, step, "lng");
      ctx.strokeText(text, x + 4, h - 6);
      ctx.fillText(text, x + 4, h - 6);
    }
    for (const lat of gridValues(b.south, b.north, step, [-85, 85])) {
      const y = this.map.project([centre.lng, lat]).y;
      if (y < 16 || y > h - 24) continue;
      const text = gridLabel(lat, step, "lat");
      ctx.strokeText(text, 6, y - 3);
      ctx.fillText(text, 6, y - 3);
    }
  }

  /**
   * One trajectory, fading towards its oldest point. Marker elements lie above the overlay;
   * drones drawn by the map lie below it, so there the line stops at the marker's rim.
   */
  private drawTrail(ctx: CanvasRenderingContext2D, trail: LngLat[]): boolean {
    const pts = trail.map((p) => this.map.project(p));
    const first = pts[0];
    let last = pts.length - 1;
    let tip = pts[last];
    if (this.large) {
      const rim = DOT / 2 + 1;
      const end = pts[last];
      while (last > 0 && Math.hypot(pts[last - 1].x - end.x, pts[last - 1].y - end.y) < rim) last--;
      if (last === 0) return true;
      const from = pts[last - 1];
      const d = Math.hypot(from.x - end.x, from.y - end.y);
      tip = { x: end.x + ((from.x - end.x) / d) * rim, y: end.y + ((from.y - end.y) / d) * rim } as typeof tip;
    }
    const grad = ctx.createLinearGradient(first.x, first.y, tip.x, tip.y);
    grad.addColorStop(0, this.alpha(this.colours.brand, 0.1));
    grad.addColorStop(1, this.alpha(this.colours.brand, 0.9));
    ctx.beginPath();
    ctx.moveTo(first.x, first.y);
    for (let i = 1; i < last; i++) ctx.lineTo(pts[i].x, pts[i].y);
    ctx.lineTo(tip.x, tip.y);
    ctx.strokeStyle = grad;
    ctx.lineWidth = 2.5;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.stroke();
    return true;
  }

  private alphaCache = new Map<string, string>();
  /** A theme colour ("#rrggbb") with an opacity. */
  private alpha(colour: string, a: number): string {
    const key = colour + a;
    let out = this.alphaCache.get(key);
    if (!out) {
      const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
      out = m ? `rgba(${parseInt(m[1], 16)}, ${parseInt(m[2], 16)}, ${parseInt(m[3], 16)}, ${a})` : colour;
      this.alphaCache.set(key, out);
    }
    return out;
  }
}
