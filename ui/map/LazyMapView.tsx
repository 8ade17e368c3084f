// The map view, loaded when first shown. Until it is in, its place is kept; if the map
// cannot be drawn at all (no WebGL), a quiet note takes its place and the page goes on.

import { Component, lazy, Suspense, type ReactNode } from "react";
import { MapPinOff } from "lucide-react";
import { useT } from "../i18n";
import type { MapViewProps } from "./types";
import s from "./LazyMapView.module.css";

const MapView = lazy(() => import("./MapView"));

function Unavailable({ height }: { height: MapViewProps["height"] }) {
  const t = useT();
  return (
    <div className={`${s["map-view"]} map-unavailable`} style={{ height }}>
      <MapPinOff size={18} aria-hidden />
      <span>{t("mapUnavailable")}</span>
    </div>
  );
}

class Guard extends Component<{ height: MapViewProps["height"]; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    return this.state.failed ? <Unavailable height={this.props.height} /> : this.props.children;
  }
}

export function LazyMapView(props: MapViewProps) {
  return (
    <Guard height={props.height}>
      <Suspense fallback={<div className={`${s["map-view"]} ${s["map-loading"]}`} style={{ height: props.height }} />}>
        <MapView {...props} />
      </Suspense>
    </Guard>
  );
}
