import { usePrefs } from "./prefs";
import s from "./Brand.module.css";

/** The mark and the wordmark, in the mark drawn for the theme in use. */
export function Brand({ size, wordmark = true }: { size: number; wordmark?: boolean }) {
  const { resolved } = usePrefs();
  const src = resolved === "dark" ? "./brand/norvale-mark-light.png" : "./brand/norvale-mark.png";
  return (
    <span className={s.brand}>
      <img src={src} width={size} height={size} alt="" className={s["brand-mark"]} />
      {wordmark && (
        <span className={s["brand-word"]} style={{ fontSize: Math.round(size * 0.6) }}>
          <b>NORVALE</b> Vuzi
        </span>
      )}
    </span>
  );
}
