// The notification island every page reports through: `DynamicIslandProvider` keeps the items and their timers,
// `useDynamicIsland` gives {show, update, dismiss, succeed, fail}, `DynamicIslandLayer` shows the one item that
// matters most.
import { AlertTriangle, CheckCircle2, Info, X, XCircle } from "lucide-react";
import { AnimatePresence, motion, useReducedMotion } from "motion/react";
import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";

import {
  failChanges,
  type IslandChanges,
  type IslandInput,
  type IslandItem,
  progressPercent,
  showItem,
  succeedChanges,
  topItem,
  updateItem,
} from "./islandState";

export interface DynamicIslandApi {
  show(item: IslandInput): string;
  update(id: string, changes: IslandChanges): void;
  dismiss(id: string): void;
  succeed(id: string, message?: string, details?: string): void;
  fail(id: string, message?: string, details?: string): void;
}

const ApiContext = createContext<DynamicIslandApi | null>(null);
const ItemsContext = createContext<IslandItem[] | null>(null);

export function DynamicIslandProvider({ children }: { children: ReactNode }) {
  const [items, setItems] = useState<IslandItem[]>([]);
  const itemsRef = useRef<IslandItem[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const commit = useCallback((next: IslandItem[]) => {
    // Items that fell off the list lose their timers too.
    for (const [id, t] of timers.current) {
      if (!next.some((i) => i.id === id)) {
        clearTimeout(t);
        timers.current.delete(id);
      }
    }
    itemsRef.current = next;
    setItems(next);
  }, []);

  const dismiss = useCallback(
    (id: string) => {
      const t = timers.current.get(id);
      if (t) clearTimeout(t);
      timers.current.delete(id);
      if (itemsRef.current.some((i) => i.id === id)) commit(itemsRef.current.filter((i) => i.id !== id));
    },
    [commit],
  );

  const arm = useCallback(
    (item: IslandItem) => {
      const old = timers.current.get(item.id);
      if (old) clearTimeout(old);
      timers.current.delete(item.id);
      if (item.duration !== null && item.duration > 0) {
        timers.current.set(
          item.id,
          setTimeout(() => dismiss(item.id), item.duration),
        );
      }
    },
    [dismiss],
  );

  const api = useMemo<DynamicIslandApi>(() => {
    const update = (id: string, changes: IslandChanges) => {
      const r = updateItem(itemsRef.current, id, changes);
      if (!r.item) return;
      commit(r.items);
      if (r.restartTimer) arm(r.item);
    };
    return {
      show(input) {
        const r = showItem(itemsRef.current, input, Date.now());
        commit(r.items);
        arm(r.item);
        return r.item.id;
      },
      update,
      dismiss,
      succeed: (id, message, details) => update(id, succeedChanges(message, details)),
      fail: (id, message, details) => update(id, failChanges(message, details)),
    };
  }, [arm, commit, dismiss]);

  useEffect(() => {
    const all = timers.current;
    return () => {
      for (const t of all.values()) clearTimeout(t);
      all.clear();
    };
  }, []);

  return (
    <ApiContext.Provider value={api}>
      <ItemsContext.Provider value={items}>{children}</ItemsContext.Provider>
    </ApiContext.Provider>
  );
}

export function useDynamicIsland(): DynamicIslandApi {
  const api = useContext(ApiContext);
  if (!api) throw new Error("useDynamicIsland must be used inside DynamicIslandProvider");
  return api;
}

export function useDynamicIslandItems(): IslandItem[] {
  const items = useContext(ItemsContext);
  if (!items) throw new Error("useDynamicIslandItems must be used inside DynamicIslandProvider");
  return items;
}

function VariantIcon({ variant }: { variant: IslandItem["variant"] }) {
  switch (variant) {
    case "loading":
      return <span className="island-spinner" aria-hidden="true" />;
    case "success":
      return <CheckCircle2 size={18} aria-hidden="true" />;
    case "error":
      return <XCircle size={18} aria-hidden="true" />;
    case "warning":
      return <AlertTriangle size={18} aria-hidden="true" />;
    default:
      return <Info size={18} aria-hidden="true" />;
  }
}

export function DynamicIslandLayer() {
  const items = useDynamicIslandItems();
  const { dismiss } = useDynamicIsland();
  const reduced = useReducedMotion();
  const item = topItem(items);
  const waiting = items.length - 1;
  const motionProps = reduced
    ? { initial: { opacity: 0 }, animate: { opacity: 1 }, exit: { opacity: 0 }, transition: { duration: 0.12 } }
    : {
        initial: { opacity: 0, scale: 0.96, y: -8 },
        animate: { opacity: 1, scale: 1, y: 0 },
        exit: { opacity: 0, scale: 0.96, y: -8 },
        transition: { duration: 0.2 },
      };
  const percent = item?.progress ? progressPercent(item.progress) : null;
  return (
    <div className="island-layer">
      <AnimatePresence>
        {item && (
          <motion.div
            key="island"
            className={`island island-${item.variant}`}
            role={item.variant === "error" ? "alert" : "status"}
            aria-live={item.variant === "error" ? "assertive" : "polite"}
            data-island-id={item.id}
            {...motionProps}
          >
            <div className="island-row">
              <span className="island-icon">
                <VariantIcon variant={item.variant} />
              </span>
              <div className="island-text">
                <strong className="island-title">{item.title}</strong>
                {item.message && <span className="island-message">{item.message}</span>}
                {item.details && <span className="island-details">{item.details}</span>}
              </div>
              {waiting > 0 && <span className="island-more">+{waiting}</span>}
              {item.dismissible !== false && item.variant !== "loading" && (
                <button
                  type="button"
                  className="island-close"
                  aria-label={`Đóng thông báo ${item.title}`}
                  onClick={() => dismiss(item.id)}
                >
                  <X size={14} aria-hidden="true" />
                </button>
              )}
            </div>
            {item.progress && (
              <div className={`island-progress${percent === null ? " indeterminate" : ""}`}>
                <div className="island-progress-bar" style={percent === null ? undefined : { width: `${percent}%` }} />
              </div>
            )}
            {item.progress?.label && <span className="island-progress-label">{item.progress.label}</span>}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
