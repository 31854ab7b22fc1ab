// The spreadsheet component, loaded only when the sheet view opens: a read-only workbook with the toolbar, no
// formula bar, and a footer with the sheet bar, the statistics bar and the zoom slider, in Vietnamese.
import "@univerjs/preset-sheets-core/lib/index.css";

import { UniverSheetsCorePreset } from "@univerjs/preset-sheets-core";
import sheetsCoreViVN from "@univerjs/preset-sheets-core/locales/vi-VN";
import { createUniver, LocaleType, mergeLocales } from "@univerjs/presets";

/** Shows `workbook` in `container`; the returned function disposes of it. */
export function mountWorkbook(container: HTMLElement, workbook: object): () => void {
  const { univer, univerAPI } = createUniver({
    locale: LocaleType.VI_VN,
    locales: { [LocaleType.VI_VN]: mergeLocales(sheetsCoreViVN) },
    presets: [
      UniverSheetsCorePreset({
        container,
        toolbar: true,
        formulaBar: false,
        footer: { sheetBar: true, statisticBar: true, zoomSlider: true, menus: false },
      }),
    ],
  });
  const book = univerAPI.createWorkbook(workbook as Parameters<typeof univerAPI.createWorkbook>[0]);
  book.setEditable(false);
  return () => univer.dispose();
}
