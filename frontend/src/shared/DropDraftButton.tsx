// The button that drops a form's kept draft, after the user says yes: what was typed is gone for good.
import { Trash2 } from "lucide-react";

import { TEXT_CONFIRM_DROP_FORM_DRAFT, TEXT_DROP_FORM_DRAFT } from "./drafts";

export function DropDraftButton({ onDrop, question = TEXT_CONFIRM_DROP_FORM_DRAFT }: { onDrop: () => void; question?: string }) {
  return (
    <button type="button" className="btn" onClick={() => window.confirm(question) && onDrop()}>
      <Trash2 size={16} /> {TEXT_DROP_FORM_DRAFT}
    </button>
  );
}
