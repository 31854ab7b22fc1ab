// One dossier's detail over the page: its status, filing date and file in the header, then three tabs (information,
// progress steps, the saved file).
import { Check, FolderOpen, X } from "lucide-react";

import { Dialog } from "../../shared/Dialog";
import { type DetailTab, type DossierDetail, stepTitleBody } from "./helpers";
import { DOSSIER_FOLDER, T } from "./texts";
import { formatDateVN } from "../../shared/format";

const HIGHLIGHTED = new Set(["Tên TTHC", "Tờ khai", "Mã hồ sơ"]);

interface Props {
  detail: DossierDetail;
  tab: DetailTab;
  onTab: (tab: DetailTab) => void;
  onReveal: (path: string) => void;
  onClose: () => void;
}

export function DossierDialog({ detail, tab, onTab, onReveal, onClose }: Props) {
  const field = (label: string) => detail.fields.find(([k]) => k === label)?.[1] ?? "";
  const name = field("Tên TTHC");
  const declaration = field("Tờ khai");
  const status = field("Trạng thái");
  const filed = field("Ngày nộp");
  const rows = detail.fields.filter(([k]) => !HIGHLIGHTED.has(k));
  const tabs: [DetailTab, string, number][] = [
    ["info", T.tabInfo, rows.length + (name ? 1 : 0)],
    ["progress", T.tabProgress, detail.tien_trinh.length],
    ["file", T.tabFile, detail.file_path ? 1 : 0],
  ];

  return (
    <Dialog label={T.detailTitle} onClose={onClose} className="dossier-dialog">
      <div className="dossier-head">
        <div>
          <h2>
            {T.detailTitle}{" "}
            <span className={`tag ${detail.source === "local" ? "tag-blue" : "tag-green"}`}>
              {detail.source === "local" ? T.sourceLocal : T.sourceRemote}
            </span>
          </h2>
          <code>{detail.ma_ho_so}</code>
          <div className="dossier-chips">
            {status && <span className="tag tag-green">{status}</span>}
            {filed && <span className="chip">{T.filedOn(formatDateVN(filed))}</span>}
            <span className={`tag ${detail.file_path ? "tag-green" : "tag-orange"}`}>
              {detail.file_path ? T.hasFile : T.noFile}
            </span>
          </div>
        </div>
        <button type="button" className="icon-button modal-close" aria-label={T.close} title={T.close} onClick={onClose}>
          <X size={18} />
        </button>
      </div>

      <div className="tab-bar" role="tablist" aria-label={T.tabsLabel}>
        {tabs.map(([key, label, count]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`tab${tab === key ? " active" : ""}`}
            onClick={() => onTab(key)}
          >
            {label} <span className="tag">{count}</span>
          </button>
        ))}
      </div>

      <div className="dossier-tab" role="tabpanel">
        {tab === "info" && (
          <>
            {(name || declaration) && (
              <div className="dossier-highlight">
                {name && <strong>{name}</strong>}
                {declaration && <div>{declaration}</div>}
              </div>
            )}
            {rows.length === 0 && !name ? (
              <p className="muted">{T.noFields}</p>
            ) : (
              <dl className="dossier-fields">
                {rows.map(([k, v]) => (
                  <div key={k}>
                    <dt>{k}</dt>
                    <dd>{v}</dd>
                  </div>
                ))}
              </dl>
            )}
          </>
        )}
        {tab === "progress" &&
          (detail.tien_trinh.length === 0 ? (
            <p className="muted">{T.noSteps}</p>
          ) : (
            <>
              <h3>{T.stepsHeading}</h3>
              <ol className="dossier-steps">
                {detail.tien_trinh.map((step, i) => {
                  const { title, body } = stepTitleBody(step, i + 1);
                  const last = i === detail.tien_trinh.length - 1;
                  return (
                    <li key={i} className={last ? "done" : undefined}>
                      <span className="dossier-dot">{last && <Check size={12} />}</span>
                      <div>
                        <strong>{title}</strong>
                        {body && <div className="muted">{body}</div>}
                      </div>
                    </li>
                  );
                })}
              </ol>
            </>
          ))}
        {tab === "file" &&
          (detail.file_path ? (
            <div>
              <p>{T.fileSavedHere}</p>
              <code className="dossier-path">{detail.file_path}</code>
              <div>
                <button type="button" className="btn" onClick={() => onReveal(detail.file_path!)}>
                  <FolderOpen size={16} /> {T.openInExplorer}
                </button>
              </div>
            </div>
          ) : (
            <div>
              <p className="muted">{T.fileNotYet}</p>
              <p>
                {T.defaultFolder}
                <code>{DOSSIER_FOLDER}</code>
              </p>
            </div>
          ))}
      </div>

      <div className="modal-actions">
        {detail.file_path && (
          <button type="button" className="btn" onClick={() => onReveal(detail.file_path!)}>
            {T.openFile}
          </button>
        )}
        <button type="button" className="btn btn-primary" onClick={onClose}>
          {T.close}
        </button>
      </div>
    </Dialog>
  );
}
