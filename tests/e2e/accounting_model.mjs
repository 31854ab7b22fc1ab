// What the accounting page's end-to-end tests share: a session on a company filled with generated invoices of March
// 2025 and selected by the frame, the page's own notice, its tab bar, and screenshots.
import { mkdirSync } from "node:fs";
import path from "node:path";

import { generatedCompany, saveCompany, startSession } from "./app_model.mjs";
import { artifacts } from "./support.mjs";

export const WAIT = { timeout: 20000 };

/** A company with `invoices` generated invoices of March 2025, registered so the frame selects it; "Kế toán" open. */
export async function startWithCompany(t, invoices, name = "accounting") {
  const generated = generatedCompany(
    ["--invoices", String(invoices), "--from", "2025-03-01", "--to", "2025-03-20", "--lines", "2"],
    { timeoutMs: 60000 },
  );
  const session = await startSession(t, { name, prepare: generated.prepare });
  const { app } = session;
  const { mst } = generated.company;
  await saveCompany(app, { ten: "Công ty Thử", mst });
  await app.page.reload();
  await app.openPage("Kế toán");
  await app.page.getByText(`Công ty MST: ${mst}`).waitFor(WAIT);
  return { ...session, mst };
}

/** The page's notice, whatever its tone (the frame's status islands have the role "status" too). */
export const notice = (page) => page.locator("section.page > .notice");
export const tab = (app, label) => app.page.locator("nav.tab-bar").getByRole("button", { name: label, exact: true });

export async function shot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`), fullPage: true });
}
