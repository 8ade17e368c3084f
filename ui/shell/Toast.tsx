import { useEffect } from "react";
import { CheckCircle2 } from "lucide-react";
import { createStore, useStore } from "../lib/store";
import s from "./Toast.module.css";

export const TOAST_MS = 2600;

interface ToastMsg {
  id: number;
  text: string;
}

const toastStore = createStore<ToastMsg | null>(null);
let seq = 0;

/** Shows one message; a newer one replaces it and restarts the timer. */
export function toast(text: string) {
  toastStore.set({ id: ++seq, text });
}

export function Toast() {
  const msg = useStore(toastStore);
  useEffect(() => {
    if (!msg) return;
    const id = msg.id;
    const timer = window.setTimeout(() => {
      if (toastStore.get()?.id === id) toastStore.set(null);
    }, TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [msg]);
  return (
    <div className={s["toast-slot"]} role="status" aria-live="polite">
      {msg && (
        <div className="toast" key={msg.id}>
          <CheckCircle2 size={18} className={s["toast-icon"]} />
          <span>{msg.text}</span>
        </div>
      )}
    </div>
  );
}
