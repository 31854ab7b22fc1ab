import { describe, expect, it } from "vitest";

import { filterGuide, GUIDE_CATEGORIES, GUIDE_ITEMS } from "./guide";

// The source of every screen but the guide's own: where the names of the controls the guide quotes are written.
const SCREENS = Object.entries(
  import.meta.glob<string>(["../../**/*.ts", "../../**/*.tsx", "!../../**/*.test.*", "!../../**/*.test-support.*"], {
    query: "?raw",
    import: "default",
    eager: true,
  }),
)
  .filter(([file]) => !file.endsWith("/guide.ts") && !file.endsWith("commands.generated.ts"))
  .map(([, text]) => text)
  .join("\n");

const ids = (category: string, search: string) => filterGuide(GUIDE_ITEMS, category, search).map((i) => i.id);

describe("guide", () => {
  it("lists eight cards in order, each in a known category", () => {
    expect(GUIDE_ITEMS.map((i) => i.id)).toEqual([
      "gdt_sync", "watchdog", "auto_journal", "tax_audit", "bank_reconcile", "inventory_cost", "ceo_radar", "security_audit",
    ]);
    const categories = new Set(GUIDE_CATEGORIES.map((c) => c.id));
    expect(GUIDE_ITEMS.every((i) => categories.has(i.category))).toBe(true);
  });

  it.each([
    ["everything", "all", "", 8],
    ["a category", "hoa_don", "", 2],
    ["title text in any case", "all", "WATCHDOG", 1],
    ["a badge", "all", "dành cho sếp", 1],
    ["a summary word", "all", "cash runway", 1],
    ["search within a category", "ke_toan", "hóa đơn", 1],
    ["nothing", "all", "không có từ này", 0],
  ])("filters by %s", (_name, category, search, count) => {
    expect(ids(category, search)).toHaveLength(count);
  });

  it("quotes in its steps only names of controls and places that the screens show", () => {
    const quoted = GUIDE_ITEMS.flatMap((i) => i.steps.flatMap((step) => [...step.matchAll(/"([^"]+)"/g)].map((m) => m[1])));
    expect(quoted.length).toBeGreaterThan(20);
    expect(quoted.filter((name) => !SCREENS.includes(name))).toEqual([]);
  });

  it("promises no list of high-risk companies by its size: the installation may ship it empty", () => {
    const text = GUIDE_ITEMS.map((i) => [i.title, i.summary, ...i.steps, i.tip].join(" ")).join(" ");
    expect(text).not.toMatch(/524|Blacklist/);
  });

  it("combines the category with the search text", () => {
    expect(ids("hoa_don", "watchdog")).toEqual(["watchdog"]);
    expect(ids("bao_mat", "watchdog")).toEqual([]);
  });
});
