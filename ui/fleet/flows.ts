// The flow dialogs any view can open: an operation, a build install, a configuration share,
// removing drones, the camera. One flow is open at a time; each kind is drawn by the view
// registered for it, and a control whose kind has no view is shown disabled.

import { useSyncExternalStore, type ComponentType } from "react";
import { createStore } from "../lib/store";
import type { OperationName } from "../lib/contract";

// `wholeFleet`: the targets are every listed drone because the operator selected none.
export type Flow =
  | { kind: "operation"; op: OperationName; targets: string[]; wholeFleet?: boolean }
  | { kind: "build"; targets: string[]; picking: boolean; update: boolean; wholeFleet?: boolean; build?: string }
  | { kind: "config"; targets: string[]; source?: string }
  | { kind: "remove"; targets: string[] }
  | { kind: "camera"; id: string };

export type FlowKind = Flow["kind"];
export type FlowOf<K extends FlowKind> = Extract<Flow, { kind: K }>;

/** What a flow's view is given: its flow, and how to close it. */
export interface FlowViewProps<K extends FlowKind> {
  flow: FlowOf<K>;
  onClose: () => void;
}

type AnyView = ComponentType<FlowViewProps<never>>;

const openFlowStore = createStore<Flow | null>(null);
const viewStore = createStore<Partial<Record<FlowKind, AnyView>>>({});

export function openFlow(flow: Flow) {
  openFlowStore.set(flow);
}

export function closeFlow() {
  openFlowStore.set(null);
}

export const currentFlow = () => openFlowStore.get();

/** Registers the view that draws flows of one kind. */
export function registerFlowView<K extends FlowKind>(kind: K, view: ComponentType<FlowViewProps<K>>) {
  viewStore.set((m) => ({ ...m, [kind]: view as unknown as AnyView }));
}

export const flowAvailable = (kind: FlowKind) => viewStore.get()[kind] !== undefined;

export function useOpenFlow(): Flow | null {
  return useSyncExternalStore(openFlowStore.subscribe, openFlowStore.get, openFlowStore.get);
}

/** Whether a kind has a view: controls that would open it are disabled otherwise. */
export function useFlowAvailable(kind: FlowKind): boolean {
  const views = useSyncExternalStore(viewStore.subscribe, viewStore.get, viewStore.get);
  return views[kind] !== undefined;
}

/** The view of the open flow's kind, when one is registered. */
export function useFlowView(kind: FlowKind | undefined): ComponentType<FlowViewProps<FlowKind>> | null {
  const views = useSyncExternalStore(viewStore.subscribe, viewStore.get, viewStore.get);
  return kind ? ((views[kind] as unknown as ComponentType<FlowViewProps<FlowKind>>) ?? null) : null;
}
