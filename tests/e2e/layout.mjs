// What the end-to-end tests check of a view's layout at laptop and desktop widths (1024 × 680, the window's minimum;
// 1280 × 720; 1366 × 768; 1920 × 1080): no amount is ever cut, no name or tag is shortened without its whole text as
// its tooltip, a row's name shows two dozen characters or more where a test asks, each row's buttons stay on screen
// without scrolling sideways, and the buttons that end a dialog stay in the window. Screenshots of every view at every width go to the artifacts.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";

import { artifacts, eventually, expectEqual } from "./support.mjs";

export const WIDTHS = [
  { width: 1024, height: 680 },
  { width: 1280, height: 720 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

/**
 * What a user cannot read of the visible tables: amount cells whose text is wider than the cell or shown only in part
 * (cut by the edge of the box that scrolls the table, or under the pinned action column), status badges shown only in
 * part, texts shortened without their whole text as a tooltip, and row buttons that lie outside the window or outside
 * the box that scrolls the table (hidden until the user scrolls sideways).
 */
export function faultsInPage() {
  const faults = [];
  const visible = (el) => el.getClientRects().length > 0;
  const scroller = (el) => {
    for (let p = el.parentElement; p; p = p.parentElement) {
      const style = getComputedStyle(p);
      if (/(auto|scroll|hidden)/.test(style.overflowX)) return p;
    }
    return null;
  };
  // Whether `rect`, inside `cell` of `table`, is shown only in part: cut by the edge of the box that scrolls the
  // table (or the window), or lying under a column of its row pinned in place.
  const inPart = (table, cell, rect) => {
    const box = cell.getBoundingClientRect();
    const frame = scroller(table)?.getBoundingClientRect() ?? { left: 0, right: window.innerWidth };
    let right = Math.min(frame.right, window.innerWidth);
    let left = Math.max(frame.left, 0);
    for (const pinned of cell.parentElement.children) {
      if (pinned === cell || getComputedStyle(pinned).position !== "sticky") continue;
      const r = pinned.getBoundingClientRect();
      if (r.left >= box.right - 1) right = Math.min(right, r.left);
      else if (r.right <= box.left + 1) left = Math.max(left, r.right);
    }
    const shown = Math.min(rect.right, right) - Math.max(rect.left, left);
    return shown > 0 && shown < rect.width - 1;
  };
  for (const table of document.querySelectorAll("table")) {
    if (!visible(table)) continue;
    for (const cell of table.querySelectorAll("td.num, th.num")) {
      if (!visible(cell)) continue;
      // The cell or its content (a bold amount, a badge) wider than the room it has.
      const inner = [cell, ...cell.querySelectorAll("*")];
      if (inner.some((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "visible"))
        faults.push(`amount cut inside its cell: "${cell.textContent.trim()}"`);
      const range = document.createRange();
      range.selectNodeContents(cell);
      const text = range.getBoundingClientRect();
      const box = cell.getBoundingClientRect();
      if (text.width > box.width + 1) faults.push(`amount wider than its cell: "${cell.textContent.trim()}"`);
      if (inPart(table, cell, text)) faults.push(`amount shown in part: "${cell.textContent.trim()}"`);
    }
    // A badge may shorten its own text (with its full text as a tooltip), but never lie in part under another column.
    for (const badge of table.querySelectorAll("td .tag")) {
      if (!visible(badge)) continue;
      if (inPart(table, badge.closest("td"), badge.getBoundingClientRect()))
        faults.push(`badge shown in part: "${badge.textContent.trim()}"`);
    }
    // A text the cell shortens (a name, a tag cut with an ellipsis) says the whole of itself in its tooltip.
    for (const el of table.querySelectorAll("td, td *")) {
      if (!visible(el) || el.children.length > 0) continue;
      const style = getComputedStyle(el);
      const cuts = style.textOverflow === "ellipsis" || style.overflowX === "hidden";
      const whole = el.textContent.trim();
      if (cuts && whole && el.scrollWidth > el.clientWidth + 1 && (el.closest("[title]")?.getAttribute("title") ?? "").trim() !== whole)
        faults.push(`text cut without a tooltip: "${whole}"`);
    }
    const box = scroller(table);
    const limit = box ? box.getBoundingClientRect() : { left: 0, right: window.innerWidth };
    for (const button of table.querySelectorAll("tbody button")) {
      if (!visible(button)) continue;
      const r = button.getBoundingClientRect();
      const right = Math.min(limit.right, window.innerWidth);
      if (r.left < Math.max(limit.left, 0) - 1 || r.right > right + 1)
        faults.push(`row button out of view: "${button.getAttribute("aria-label") || button.textContent.trim()}"`);
    }
  }
  return faults;
}

export const layoutFaults = (page) => page.evaluate(faultsInPage);

/** How many characters of a name a list must show at laptop widths (wrapped or in one line), or the whole of it. */
export const NAME_CHARS_SHOWN = 24;

/**
 * The names among the elements of `selector` of which fewer than `least` characters (or fewer than all of a shorter
 * name) are on screen: a character counts when its box lies within the element's box, which cuts what it hides, and
 * one more is taken for the ellipsis of a name shortened. Run in the page.
 */
export function namesShownTooLittle([selector, least]) {
  const faults = [];
  for (const el of document.querySelectorAll(selector)) {
    const text = el.firstChild;
    if (!text || text.nodeType !== Node.TEXT_NODE || el.getClientRects().length === 0) continue;
    const name = text.textContent;
    const box = el.getBoundingClientRect();
    let shown = 0;
    for (let i = 0; i < name.length; i++) {
      const range = document.createRange();
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      const inside = [...range.getClientRects()].some((c) => {
        const middle = c.top + c.height / 2;
        return c.left >= box.left - 0.5 && c.right <= box.right + 0.5 && middle >= box.top && middle <= box.bottom;
      });
      if (inside) shown += 1;
    }
    const shortened = el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1;
    if (shortened) shown -= 1;
    if (shown < Math.min(least, name.trim().length)) faults.push(`${shown} of ${name.length} characters shown: "${name}"`);
  }
  return faults;
}

async function shotAt(page, name, size) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `wide-${name}-${size.width}.png`) });
}

/**
 * The buttons of `selector` not wholly shown: partly outside the window, or cut by a box of theirs that scrolls (a
 * dialog the user would have to scroll to reach them).
 */
const outOfWindow = (page, selector) =>
  page.evaluate((sel) => {
    const faults = [];
    for (const button of document.querySelectorAll(sel)) {
      if (button.getClientRects().length === 0) continue;
      const r = button.getBoundingClientRect();
      let top = 0, left = 0, bottom = window.innerHeight, right = window.innerWidth;
      // Up to the first box fixed to the window (a dialog's backdrop): what holds it does not cut it.
      for (let p = button.parentElement; p; p = p.parentElement) {
        const style = getComputedStyle(p);
        if (style.overflowX !== "visible" || style.overflowY !== "visible") {
          const box = p.getBoundingClientRect();
          top = Math.max(top, box.top);
          left = Math.max(left, box.left);
          bottom = Math.min(bottom, box.bottom);
          right = Math.min(right, box.right);
        }
        if (style.position === "fixed") break;
      }
      if (r.top < top - 1 || r.left < left - 1 || r.bottom > bottom + 1 || r.right > right + 1)
        faults.push(`button not wholly shown: "${button.textContent.trim()}"`);
    }
    return faults;
  }, selector);

/**
 * Checks the shown view at every width and keeps its screenshots; `everyColumn` (a selector of the box that scrolls the
 * table) also asks for no sideways scroll, `inWindow` (a selector of buttons) that those buttons lie in the window,
 * `names` (a selector of the names of the rows) that each shows NAME_CHARS_SHOWN characters or more at every width.
 */
export async function checkAtEveryWidth(page, name, { everyColumn = null, inWindow = null, names = null } = {}) {
  for (const size of WIDTHS) {
    await page.setViewportSize(size);
    // The new width's layout, once what it sets moving (the sidebar folding to its icons) has come to rest.
    await page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await Promise.race([
        Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))),
        new Promise((r) => setTimeout(r, 2000)),
      ]);
      await new Promise((r) => requestAnimationFrame(r));
    });
    // Measured until the view has settled at this width (a table drawn again, a column given its room).
    try {
      await expectEqual(() => layoutFaults(page), [], `${name} at ${size.width} × ${size.height}`);
      if (inWindow) await expectEqual(() => outOfWindow(page, inWindow), [], `${name} at ${size.width} × ${size.height}`);
      if (names) {
        await expectEqual(() => page.evaluate(namesShownTooLittle, [names, NAME_CHARS_SHOWN]), [], `${name}: names at ${size.width}`);
      }
      if (everyColumn) {
        await eventually(async () => {
          const { scroll, room } = await page.locator(everyColumn).evaluate((box) => ({ scroll: box.scrollWidth, room: box.clientWidth }));
          assert.ok(scroll <= room, `${name} at ${size.width}: every column in view (${scroll} > ${room})`);
        });
      }
    } finally {
      await shotAt(page, name, size);
    }
  }
  await page.setViewportSize(WIDTHS[0]);
}


/**
 * The controls that a date field's reason covers: for each reason shown, every visible button, field, select or
 * link outside that date field, in the same dialog (or, outside dialogs, the same page), whose box meets the
 * reason's box. Run in the page; [] when no reason covers anything.
 */
export function reasonsOverControls() {
  const out = [];
  for (const reason of document.querySelectorAll(".date-input-reason")) {
    const r = reason.getBoundingClientRect();
    const field = reason.closest(".date-input");
    const scope = reason.closest('[role="dialog"]') ?? document;
    const controls = [...scope.querySelectorAll("button, input, select, textarea, a[href]")].filter(
      (el) => el.getClientRects().length > 0 && (scope !== document || !el.closest('[role="dialog"]')),
    );
    for (const el of controls) {
      if (field && field.contains(el)) continue;
      const c = el.getBoundingClientRect();
      if (c.left < r.right && r.left < c.right && c.top < r.bottom && r.top < c.bottom) {
        out.push(`"${reason.textContent.trim()}" over "${el.getAttribute("aria-label") || el.textContent.trim() || el.tagName}"`);
      }
    }
  }
  return out;
}
