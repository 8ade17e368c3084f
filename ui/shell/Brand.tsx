import { usePrefs } from "./prefs";
import "./Brand.css";

/** The mark and the wordmark, in the mark drawn for the theme in use. */
export function Brand({ size, wordmark = true }: { size: number; wordmark?: boolean }) {
  const { resolved } = usePrefs();
  const src = resolved === "dark" ? "./brand/norvale-mark-light.png" : "./brand/norvale-mark.png";
  return (
    <span className="brand">
      <img src={src} width={size} height={size} alt="" className="brand-mark" />
      {wordmark && (
        <span className="brand-word" style={{ fontSize: Math.round(size * 0.6) }}>
          <b>NORVALE</b> Vuzi
        </span>
      )}
    </span>
  );
}
