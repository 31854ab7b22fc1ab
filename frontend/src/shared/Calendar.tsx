// The calendar of a date field: a month of the local calendar with its weeks from Monday, drop-downs for the month
// and the year (only years the books hold), the neighbouring months, and "Hôm nay"; days outside the field's bounds
// cannot be chosen. It closes on a press outside it and on Escape (before a dialog around it sees the key).
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { BOOK_YEARS, localDateISO } from "./format";
import { useClickOutside } from "./useClickOutside";

export const TEXT_TODAY = "Hôm nay";
export const TEXT_PREVIOUS_MONTH = "Tháng trước";
export const TEXT_NEXT_MONTH = "Tháng sau";
export const WEEKDAYS = ["T2", "T3", "T4", "T5", "T6", "T7", "CN"] as const;
/** Years offered around today's, when the field has no bound of its own. */
const YEAR_SPAN = 10;

interface Props {
  /** The chosen day "YYYY-MM-DD", or "" (the calendar then opens on today's month). */
  value: string;
  min?: string;
  max?: string;
  onPick: (iso: string) => void;
  onClose: () => void;
}

const iso = (y: number, m: number, d: number) => localDateISO(new Date(y, m, d));
const inBounds = (day: string, min?: string, max?: string) => (!min || day >= min) && (!max || day <= max);

/** The days shown for month `m` of year `y`: whole weeks from Monday, with the neighbouring months' days as null. */
export function monthGrid(y: number, m: number): (number | null)[] {
  const lead = (new Date(y, m, 1).getDay() + 6) % 7;
  const days = new Date(y, m + 1, 0).getDate();
  const cells: (number | null)[] = Array.from({ length: lead }, () => null);
  for (let d = 1; d <= days; d++) cells.push(d);
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}

export function Calendar({ value, min, max, onPick, onClose }: Props) {
  const today = localDateISO();
  const start = /^\d{4}-\d{2}-\d{2}$/.test(value) ? value : today;
  const [view, setView] = useState({ y: Number(start.slice(0, 4)), m: Number(start.slice(5, 7)) - 1 });
  const box = useRef<HTMLDivElement>(null);
  useClickOutside(box, true, onClose);

  useEffect(() => {
    // Capture on the window runs before a dialog's own listener on the document: Escape closes the calendar only.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  const thisYear = Number(today.slice(0, 4));
  const firstYear = Math.max(BOOK_YEARS.first, min ? Number(min.slice(0, 4)) : Math.min(view.y, thisYear) - YEAR_SPAN);
  const lastYear = Math.min(BOOK_YEARS.last, max ? Number(max.slice(0, 4)) : Math.max(view.y, thisYear) + YEAR_SPAN);
  const years = Array.from({ length: Math.max(1, lastYear - firstYear + 1) }, (_, i) => firstYear + i);
  const shift = (by: number) => setView(({ y, m }) => ({ y: y + Math.floor((m + by) / 12), m: (((m + by) % 12) + 12) % 12 }));

  return (
    <div ref={box} className="calendar" role="dialog" aria-label="Lịch chọn ngày">
      <div className="calendar-head">
        <button type="button" className="icon-button small" aria-label={TEXT_PREVIOUS_MONTH} onClick={() => shift(-1)}>
          <ChevronLeft size={14} aria-hidden="true" />
        </button>
        <select aria-label="Tháng" value={view.m} onChange={(e) => setView((v) => ({ ...v, m: Number(e.target.value) }))}>
          {Array.from({ length: 12 }, (_, m) => (
            <option key={m} value={m}>
              Tháng {m + 1}
            </option>
          ))}
        </select>
        <select aria-label="Năm" value={view.y} onChange={(e) => setView((v) => ({ ...v, y: Number(e.target.value) }))}>
          {(years.includes(view.y) ? years : [view.y, ...years].sort((a, b) => a - b)).map((y) => (
            <option key={y} value={y}>
              {y}
            </option>
          ))}
        </select>
        <button type="button" className="icon-button small" aria-label={TEXT_NEXT_MONTH} onClick={() => shift(1)}>
          <ChevronRight size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="calendar-grid" role="grid">
        {WEEKDAYS.map((w) => (
          <span key={w} className="calendar-weekday" role="columnheader">
            {w}
          </span>
        ))}
        {monthGrid(view.y, view.m).map((d, i) => {
          if (d === null) return <span key={`e${i}`} />;
          const day = iso(view.y, view.m, d);
          return (
            <button
              key={day}
              type="button"
              role="gridcell"
              className={`calendar-day${day === value ? " chosen" : ""}${day === today ? " today" : ""}`}
              aria-label={`${String(d).padStart(2, "0")}/${String(view.m + 1).padStart(2, "0")}/${view.y}`}
              aria-selected={day === value}
              disabled={!inBounds(day, min, max)}
              onClick={() => onPick(day)}
            >
              {d}
            </button>
          );
        })}
      </div>
      <div className="calendar-foot">
        <button type="button" className="btn small" disabled={!inBounds(today, min, max)} onClick={() => onPick(today)}>
          {TEXT_TODAY}
        </button>
      </div>
    </div>
  );
}
