// An e-invoice read from its XML file, as the viewer's invoice view shows it: header, parties, goods, totals, the
// checks and the verdict on every signature, in words. Amounts are grouped and whole (in đồng, or in the invoice's
// currency with two decimals at most), quantities and prices with at most two decimals, dates dd/mm/yyyy.
import type { ParsedInvoice } from "../../ipc/commands.generated";
import { formatDateTimeVN, formatDateVN, formatMoney, formatQuantity } from "../../shared/format";
import { V } from "./texts";

const roleText = (role: string) => (role === "seller" ? V.roleSeller : role === "tax_authority" ? V.roleAuthority : role);
const verdict = (table: Record<string, string>, code: string) => table[code] ?? V.unknownVerdict;
/** A number the invoice writes as text, in `format`; a text that is no number is shown as written. */
const asNumber = (text: string, format: (n: number) => string) => {
  const n = Number(text);
  return text.trim() !== "" && Number.isFinite(n) ? format(n) : text;
};

export function InvoiceView({ invoice: inv }: { invoice: ParsedInvoice }) {
  const v = inv.validation;
  // An invoice in đồng is shown in whole đồng; one in another currency keeps its cents.
  const inDong = !inv.currency || inv.currency.toUpperCase() === "VND";
  const amount = (text: string) => asNumber(text, inDong ? formatMoney : formatQuantity);
  const quantity = (text: string) => asNumber(text, formatQuantity);
  const currency = inDong ? "đ" : inv.currency;
  return (
    <div className="rag-invoice">
      <h3>{inv.invoice_type || V.invoiceHeading}</h3>
      <p>
        {V.templateSerial} {inv.template_code} - {inv.serial}
      </p>
      <p>
        {V.invoiceNo} {inv.invoice_no} · {V.issueDate} {formatDateVN(inv.issue_date)}
      </p>
      <p>
        {V.authorityCode} {inv.tax_authority_code || V.none}
      </p>
      <hr />
      <section>
        <h4>{V.seller}</h4>
        <p>
          <strong>{inv.seller.name}</strong>
          {V.mstPrefix}
          {inv.seller.tax_code}
        </p>
        <p className="muted">{inv.seller.address}</p>
      </section>
      <section>
        <h4>{V.buyer}</h4>
        <p>
          {inv.buyer.name || V.noBuyerName}
          {V.mstPrefix}
          {inv.buyer.tax_code || "—"}
        </p>
        <p className="muted">{inv.buyer.address}</p>
      </section>
      <section>
        <h4>{V.goods}</h4>
        <table className="table">
          <thead>
            <tr>
              {V.goodsHeaders.map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {inv.items.map((it, i) => (
              <tr key={i}>
                <td>{it.line_no}</td>
                <td>{it.code}</td>
                <td>{it.name}</td>
                <td>{it.unit}</td>
                <td className="num">{quantity(it.quantity)}</td>
                <td className="num">{quantity(it.unit_price)}</td>
                <td className="num">{amount(it.amount)}</td>
                <td>{it.tax_rate}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
      <section>
        <h4>{V.totals}</h4>
        <p>
          {V.subtotal}
          {amount(inv.subtotal)} {currency}
          {V.taxTotal}
          {amount(inv.tax_total)} {currency}
        </p>
        <p>
          <strong>
            {V.grandTotal}
            {amount(inv.grand_total)} {currency}
          </strong>
        </p>
        <p>
          {V.inWords}
          {inv.amount_in_words}
        </p>
      </section>
      <section className="rag-invoice-checks">
        <h4>{V.checks}</h4>
        <p>
          {V.structure}
          {v.structurally_valid ? V.pass : V.structureFail}
          {V.business}
          {v.business_valid ? V.pass : V.businessFail}
        </p>
        {[...v.errors, ...v.warnings].map((line, i) => (
          <p key={i} className="muted">
            {line}
          </p>
        ))}
      </section>
      <section className="rag-invoice-signatures">
        <h4>{V.signatures}</h4>
        {inv.signatures.map((s, i) => (
          <div key={i} className="rag-signature">
            <p>
              <strong>{roleText(s.role)}</strong> {s.subject}
            </p>
            <p>
              {V.signingTime}
              {formatDateTimeVN(s.signing_time) || "—"}
              {V.mathematical}
              {verdict(V.mathematicalVerdicts, s.mathematical_status)}
              {V.trust}
              {verdict(V.trustVerdicts, s.trust_status)}
            </p>
            {s.warnings.map((w, j) => (
              <p key={j} className="muted">
                {w}
              </p>
            ))}
          </div>
        ))}
      </section>
    </div>
  );
}
