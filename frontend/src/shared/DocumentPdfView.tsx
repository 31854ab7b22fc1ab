// One page of a PDF file, with its text and annotation layers, for the document viewer; loaded on demand as its
// own chunk. The rendering library's worker is one of the application's embedded files; this version of the library
// compiles no code at run time, which the window's policy (no eval) requires.
import "react-pdf/dist/Page/AnnotationLayer.css";
import "react-pdf/dist/Page/TextLayer.css";

import { Document, Page, pdfjs } from "react-pdf";

pdfjs.GlobalWorkerOptions.workerSrc = new URL("pdfjs-dist/build/pdf.worker.min.mjs", import.meta.url).toString();

/** The text shown when a PDF cannot be read and the library gives no message. */
export const PDF_READ_FAILED = "Không đọc được PDF";

export interface DocumentPdfViewProps {
  /** The file's address (an object address of the bytes, or a URL the page may read). */
  fileUrl: string;
  /** The page shown, from 1. */
  page: number;
  scale: number;
  onNumPages?(count: number): void;
  onError?(message: string): void;
}

export default function DocumentPdfView({ fileUrl, page, scale, onNumPages, onError }: DocumentPdfViewProps) {
  const fail = (e: unknown) => onError?.((e instanceof Error && e.message) || PDF_READ_FAILED);
  return (
    <div className="rag-viewer-pdf">
      <Document
        file={fileUrl}
        loading={null}
        error={null}
        onLoadSuccess={(pdf) => onNumPages?.(pdf.numPages)}
        onLoadError={fail}
        onSourceError={fail}
      >
        <Page pageNumber={page} scale={scale} loading={null} renderTextLayer renderAnnotationLayer onRenderError={fail} />
      </Document>
    </div>
  );
}
