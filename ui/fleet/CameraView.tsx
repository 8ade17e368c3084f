import { useEffect, useRef, useState } from "react";
import { Loader2, Maximize2, Minimize2, VideoOff } from "lucide-react";
import { useT } from "../i18n";
import { droneBase } from "../lib/bridge";
import { Dialog } from "../shell/Dialog";
import { shownName, useDroneNames } from "../workspace/names";
import { recordActivity } from "./activity";
import type { FlowViewProps } from "./flows";
import { usePageState, withPageState } from "./pageState";
import { chooseRoute } from "./records";
import { useFleet } from "./store";
import { reading } from "./view";
import cameraViewCss from "./CameraView.module.css";

export const STREAM_WAIT_MS = 4_000;
export const STILL_EVERY_MS = 200;
export const STILL_WAIT_MS = 5_000;
const CAMERA_PORT = 8080;

type Mode = "stream" | "stills";

/**
 * The drone's camera: its picture stream first, still pictures when the stream fails or sends
 * nothing for 4 s. The picture comes from the drone on its route in use: straight from it in
 * the window, through the bridge's relay on the page's own origin in a browser.
 */
export function CameraView({ flow, onClose }: FlowViewProps<"camera">) {
  const t = useT();
  const { drones } = useFleet();
  const page = usePageState();
  const names = useDroneNames();
  const found = drones.find((d) => d.id === flow.id);
  const d = found ? withPageState(found, page) : null;
  // The route the view was opened on: its kind words the sub-line and decides whether there is a feed.
  const [opened] = useState(() => (d ? chooseRoute(d, d.access) : null));
  const name = d ? shownName(names, d) : flow.id;

  useEffect(() => {
    recordActivity({ kind: "system", level: "info", title: t("cameraOpened", { id: flow.id }), detail: name, tags: [flow.id] });
    // Once per opening: a later change of language or name is not a second opening.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const own = d ? chooseRoute(d, "auto") : null;
  const host = own?.reachable ? own.address : null;
  const live = !!(d && opened && d.connections.some((c) => c.kind === opened.kind && c.reachable));

  const area = useRef<HTMLDivElement>(null);
  const [full, setFull] = useState(false);
  useEffect(() => {
    const sync = () => setFull(document.fullscreenElement === area.current && !!area.current);
    document.addEventListener("fullscreenchange", sync);
    return () => {
      document.removeEventListener("fullscreenchange", sync);
      if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
    };
  }, []);
  const toggleFull = () => {
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
    else void area.current?.requestFullscreen().catch(() => undefined);
  };

  return (
    <Dialog
      size="wide"
      title={t("liveVideo")}
      subtitle={opened?.kind === "public" ? t("feedSubRelay", { name }) : t("feedSubLocal", { name })}
      onClose={onClose}
      className={cameraViewCss["camera-dialog"]}
    >
      <div ref={area} className={`${cameraViewCss["camera-area"]}${full ? ` ${cameraViewCss.full}` : ""}`} data-testid="camera-area">
        <div className={cameraViewCss["camera-picture"]}>
          {live && host ? (
            <Feed host={host} idle={!d!.cameraLive} />
          ) : (
            <div className={cameraViewCss["camera-message"]}>
              <VideoOff size={22} aria-hidden />
              <span>{t("videoNeedsLink")}</span>
            </div>
          )}
        </div>
        {/* Below the picture, never over it: the feed draws its own text into its corners. */}
        <div className={cameraViewCss["camera-bar"]}>
          {d && (
            <div className={`${cameraViewCss["camera-overlay"]} mono`}>
              <span>
                {t("altitude")} <b>{reading(d.altitudeM)} {t("unitM")}</b>
              </span>
              {d.speedMs !== null && (
                <span>
                  {t("speed")} <b>{reading(d.speedMs)} {t("unitMs")}</b>
                </span>
              )}
              <span>
                {t("colBattery")} <b>{d.battery === null ? "—" : `${Math.round(d.battery)}%`}</b>
              </span>
            </div>
          )}
          <button type="button" className={`btn ${cameraViewCss["camera-full"]}`} onClick={toggleFull}>
            {full ? <Minimize2 size={15} /> : <Maximize2 size={15} />}
            <span>{full ? t("exitFullscreen") : t("enterFullscreen")}</span>
          </button>
        </div>
      </div>
    </Dialog>
  );
}

/** The picture: the stream, or still pictures once it has failed. */
export function Feed({ host, idle }: { host: string; idle: boolean }) {
  const t = useT();
  const [base, setBase] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    setBase(null);
    setFailure(null);
    droneBase(host, CAMERA_PORT, "camera").then(
      (b) => current && setBase(b),
      (e: unknown) => current && setFailure(String(e)),
    );
    return () => {
      current = false;
    };
  }, [host]);
  const [mode, setMode] = useState<Mode>("stream");
  const [still, setStill] = useState<string | null>(null);
  const [size, setSize] = useState<{ w: number; h: number } | null>(null);
  const [waiting, setWaiting] = useState(false);
  const img = useRef<HTMLImageElement>(null);
  const gotPicture = useRef(false);

  const arrived = (el: HTMLImageElement | null) => {
    if (!el || !el.naturalWidth || !el.naturalHeight) return false;
    gotPicture.current = true;
    setSize((s) => (s && s.w === el.naturalWidth && s.h === el.naturalHeight ? s : { w: el.naturalWidth, h: el.naturalHeight }));
    setWaiting(false);
    return true;
  };

  // The stream: a picture within 4 s, or stills. Its first frame may come without a load event, so look for it too.
  useEffect(() => {
    if (mode !== "stream" || !base) return;
    const look = window.setInterval(() => arrived(img.current), 100);
    const give = window.setTimeout(() => {
      if (!gotPicture.current) setMode("stills");
    }, STREAM_WAIT_MS);
    return () => {
      window.clearInterval(look);
      window.clearTimeout(give);
    };
  }, [mode, base]);

  // Stills: a new picture every 200 ms, one request at a time; a message after 5 s without one.
  useEffect(() => {
    if (mode !== "stills" || !base) return;
    gotPicture.current = false;
    let counter = 0;
    let loading: HTMLImageElement | null = null;
    let last = Date.now();
    const next = () => {
      if (loading) return;
      const url = `${base}/camera?t=${++counter}`;
      const probe = new Image();
      loading = probe;
      probe.onload = () => {
        loading = null;
        if (probe.naturalWidth && probe.naturalHeight) {
          last = Date.now();
          setStill(url);
        }
      };
      probe.onerror = () => {
        loading = null;
      };
      probe.src = url;
    };
    next();
    const tick = window.setInterval(() => {
      next();
      if (Date.now() - last >= STILL_WAIT_MS) setWaiting(true);
    }, STILL_EVERY_MS);
    return () => {
      window.clearInterval(tick);
      if (loading) {
        loading.onload = loading.onerror = null;
        loading.src = "";
      }
    };
  }, [mode, base]);

  const shown = size !== null;
  return (
    <>
      <img
        ref={img}
        className={`camera-img${shown ? " shown" : ""}`}
        src={!base ? undefined : mode === "stream" ? base + "/quality" : (still ?? undefined)}
        alt=""
        data-mode={mode}
        style={size ? { aspectRatio: `${size.w} / ${size.h}` } : undefined}
        onLoad={(e) => arrived(e.currentTarget)}
        onError={() => {
          if (mode === "stream") setMode("stills");
        }}
      />
      {failure ? (
        <div className={cameraViewCss["camera-message"]} role="alert">
          <VideoOff size={22} aria-hidden />
          <span>{t("camNoFrameTitle")}</span>
          <span className={cameraViewCss["camera-detail"]}>{failure}</span>
        </div>
      ) : !shown || waiting ? (
        <div className={cameraViewCss["camera-message"]} role="status">
          {mode === "stills" && waiting ? (
            <>
              <VideoOff size={22} aria-hidden />
              <span>{idle ? t("camIdleTitle") : t("camNoFrameTitle")}</span>
            </>
          ) : (
            <Loader2 size={24} className="spin" aria-label={t("cameraLoading")} />
          )}
        </div>
      ) : null}
    </>
  );
}
