// The signed-in person's notifications, asked every minute while a view shows them.

import { createStore, useStore, type Store } from "../lib/store";
import type { Notification } from "../model/service";
import { sessionStore } from "./session";
import { get, post } from "./client";

export const NOTIFY_EVERY_MS = 60_000;

export class Notifications {
  readonly store: Store<Notification[]> = createStore<Notification[]>([]);
  private users = 0;
  private timer: number | null = null;
  private email: string | null = null;

  async refresh(): Promise<void> {
    const email = sessionStore.get()?.email ?? "";
    if (!email) {
      this.store.set([]);
      return;
    }
    if (email !== this.email) this.store.set([]);
    this.email = email;
    try {
      const a = await get("notifications/", { email });
      if (this.email === email) this.store.set(Array.isArray(a?.notifications) ? a.notifications : []);
    } catch {
      if (this.email === email) this.store.set([]);
    }
  }

  /** Marks notices read here at once and tells the service; failures are ignored. */
  markRead(ids: string[]) {
    const set = new Set(ids);
    this.store.set((list) => list.map((n) => (set.has(n.id) ? { ...n, read: true } : n)));
    if (!ids.length) return;
    const email = sessionStore.get()?.email ?? "";
    void post("notifications/read/", { email, ids }).catch(() => undefined);
  }

  subscribe = (fn: () => void): (() => void) => {
    const unsub = this.store.subscribe(fn);
    if (this.users++ === 0) {
      void this.refresh();
      this.timer = window.setInterval(() => void this.refresh(), NOTIFY_EVERY_MS);
    }
    return () => {
      unsub();
      if (--this.users === 0 && this.timer !== null) {
        window.clearInterval(this.timer);
        this.timer = null;
      }
    };
  };
}

export const notifications = new Notifications();

const view: Store<Notification[]> = { get: () => notifications.store.get(), set: () => undefined, subscribe: notifications.subscribe };
/** The notifications, asked again every minute while the caller is shown. */
export const useNotifications = () => useStore(view);
