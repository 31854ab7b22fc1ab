// Formats shared by every page, written by hand so that they never depend on the browser's locale data: money
// grouped the Vietnamese way (in full or short, "821,8 tr"), dates, time stamps and months as dd/mm/yyyy,
// "dd/mm/yyyy HH:MM:SS" and mm/yyyy and the long Vietnamese date, local calendar dates as "YYYY-MM-DD", byte counts,
// and typed dates, months and amounts read back.

const two = (n: number) => String(n).padStart(2, "0");

/** A whole number of VND grouped by full stops: 1234567.89 → "1.234.568"; not a finite number → "0". */
export function formatMoney(value: unknown): string {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return "0";
  const rounded = Math.round(Math.abs(n));
  if (rounded === 0) return "0";
  const digits = rounded.toLocaleString("en-US", { useGrouping: false, maximumFractionDigits: 0 });
  const grouped = digits.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return n < 0 ? `-${grouped}` : grouped;
}

/** `value` ÷ `unit` with one decimal after a comma: 12_340_000 ÷ 10⁶ → "12,3"; -0.04 → "0,0", never "-0,0". */
function oneDecimal(value: number, unit: number): string {
  const tenths = Math.round((Math.abs(value) / unit) * 10);
  const whole = String(Math.floor(tenths / 10)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return `${value < 0 && tenths > 0 ? "-" : ""}${whole},${tenths % 10}`;
}

/**
 * A short amount: "{x} tỷ" from a billion and "{x} tr" from a million (one decimal after a comma), "{x}k" from a
 * thousand (whole), else the full amount: 821_800_000 → "821,8 tr".
 */
export function formatShortMoney(value: number): string {
  if (!Number.isFinite(value)) return "0";
  const a = Math.abs(value);
  if (a >= 1e9) return `${oneDecimal(value, 1e9)} tỷ`;
  if (a >= 1e6) return `${oneDecimal(value, 1e6)} tr`;
  if (a >= 1e3) return `${formatMoney(value / 1e3)}k`;
  return formatMoney(value);
}

/** The date of `date` on the local calendar as "YYYY-MM-DD" (never through UTC). */
export function localDateISO(date: Date = new Date()): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** 1 January of the local year of `date`, as "YYYY-01-01". */
export function firstOfYearLocal(date: Date = new Date()): string {
  return `${date.getFullYear()}-01-01`;
}

/** The date of `date` in UTC as "YYYY-MM-DD". */
export function utcDateISO(date: Date = new Date()): string {
  return date.toISOString().slice(0, 10);
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})/;

/** "YYYY-MM-DD" (possibly followed by a time) as "dd/mm/yyyy"; any other text is returned as it is. */
export function formatDateVN(iso: string | null | undefined): string {
  if (!iso) return "";
  const m = ISO_DATE.exec(iso);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : iso;
}

/** A period of two "YYYY-MM-DD" dates as "dd/mm/yyyy → dd/mm/yyyy". */
export function formatDateRangeVN(from: string | null | undefined, to: string | null | undefined): string {
  return `${formatDateVN(from)} → ${formatDateVN(to)}`;
}

const ISO_MONTH = /^(\d{4})-(\d{2})$/;
const DISPLAY_MONTH = /^\s*(\d{1,2})\s*[/.-]\s*(\d{4})\s*$/;

/** A month "YYYY-MM" as "mm/yyyy"; any other text is returned as it is. */
export function formatMonthVN(month: string | null | undefined): string {
  if (!month) return "";
  const m = ISO_MONTH.exec(month);
  return m ? `${m[2]}/${m[1]}` : month;
}

/**
 * A month typed as "mm/yyyy" ("3/2026", "03-2026", "03.2026") or as "YYYY-MM", as "YYYY-MM"; null when it is no
 * month or its year is not one the books hold.
 */
export function parseMonthVN(text: string): string | null {
  const iso = ISO_MONTH.exec(text.trim());
  const m = iso ? [iso[0], iso[2], iso[1]] : DISPLAY_MONTH.exec(text);
  if (!m) return null;
  const [month, year] = [Number(m[1]), Number(m[2])];
  if (month < 1 || month > 12 || !isBookYear(year)) return null;
  return `${year}-${two(month)}`;
}

const DISPLAY_DATE = /^\s*(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{4})\s*$/;
const DIGITS_DATE = /^\s*(\d{2})(\d{2})(\d{4})\s*$/;

/** The years the books hold: a date outside them lies in no period a list or report shows, so no form takes it. */
export const BOOK_YEARS = { first: 1900, last: 2099 } as const;

/** Whether `year` is one the books hold (BOOK_YEARS). */
export const isBookYear = (year: number): boolean => year >= BOOK_YEARS.first && year <= BOOK_YEARS.last;

/** Why the year of a day "YYYY-MM-DD" is not one the books hold, or "" when it is. */
export function bookYearProblem(iso: string): string {
  const year = Number(iso.slice(0, 4));
  return isBookYear(year) ? "" : `Năm ${year} nằm ngoài sổ sách: chỉ nhận năm từ ${BOOK_YEARS.first} đến ${BOOK_YEARS.last}`;
}

/** Whether year-month-day is a day of the calendar (1 January 1000 to 31 December 9999). */
export function isCalendarDate(year: number, month: number, day: number): boolean {
  if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
  return day <= days;
}

/**
 * A date typed as day/month/year ("17/12/2026", "1/2/2026", "17-12-2026", "17.12.2026" or "17122026") as
 * "YYYY-MM-DD"; null when the text is not a day of the calendar.
 */
export function parseDateVN(text: string): string | null {
  const m = DISPLAY_DATE.exec(text) ?? DIGITS_DATE.exec(text);
  if (!m) return null;
  const [day, month, year] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (!isCalendarDate(year, month, day)) return null;
  return `${year}-${two(month)}-${two(day)}`;
}

const STAMP = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?(?:\.\d+)?(Z|[+-]\d{2}:?\d{2})?$/;

/**
 * A time stamp as "dd/mm/yyyy HH:MM:SS" (":SS" only when the stamp has seconds): a local stamp "YYYY-MM-DD HH:MM:SS"
 * (or with a "T") as it reads, one with a zone ("Z", "+07:00") in local time; a bare date as "dd/mm/yyyy"; any other
 * text as it is.
 */
export function formatDateTimeVN(stamp: string | null | undefined): string {
  if (!stamp) return "";
  const text = stamp.trim();
  const m = STAMP.exec(text);
  if (!m) return formatDateVN(text);
  const seconds = m[6] !== undefined;
  if (m[7]) {
    const d = new Date(text);
    if (Number.isNaN(d.getTime())) return text;
    const time = `${two(d.getHours())}:${two(d.getMinutes())}${seconds ? `:${two(d.getSeconds())}` : ""}`;
    return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()} ${time}`;
  }
  return `${m[3]}/${m[2]}/${m[1]} ${m[4]}:${m[5]}${seconds ? `:${m[6]}` : ""}`;
}

/** "YYYY-MM-DD" as "Ngày DD tháng MM năm YYYY"; an unreadable text gives "". */
export function formatLongDateVN(iso: string | null | undefined): string {
  const m = iso ? ISO_DATE.exec(iso) : null;
  return m ? `Ngày ${m[3]} tháng ${m[2]} năm ${m[1]}` : "";
}

/** A time stamp as "HH:MM dd/mm/yyyy" in local time (two digits each), or "" when it cannot be read. */
export function formatNotificationTime(value: string | null | undefined): string {
  if (!value) return "";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  return `${two(date.getHours())}:${two(date.getMinutes())} ${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
}

/** A byte count: "{n} B" below 1024, "{n.n} KB" below 1024², else "{n.n} MB". */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${Math.max(0, Math.round(bytes))} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** Whole mebibytes, rounded. */
export function wholeMebibytes(bytes: number): number {
  return Math.round(bytes / (1024 * 1024));
}

/** A quantity with at most two decimals, Vietnamese style: 12.5 → "12,5", 1234.567 → "1.234,57"; not a number → "0". */
export function formatQuantity(value: unknown): string {
  const n = typeof value === "number" ? value : NaN;
  if (!Number.isFinite(n)) return "0";
  const hundredths = Math.round(Math.abs(n) * 100);
  if (hundredths === 0) return "0";
  const whole = Math.floor(hundredths / 100);
  const cents = hundredths % 100;
  const grouped = String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  const decimals = cents === 0 ? "" : `,${String(cents).padStart(2, "0").replace(/0$/, "")}`;
  return `${n < 0 ? "-" : ""}${grouped}${decimals}`;
}

// Typed amounts: whole numbers written the Vietnamese way, thousands grouped by full stops ("1.234.567"), by spaces,
// or not at all ("1234567"), with the currency mark the app itself prints after an amount ("1.234.567 đ") allowed.
// Anything else is not guessed at ("1.5" is not 15, "1,5" is not 2): it reads as no number and the reason.

/** What an amount field holds: the number it reads (null when blank or unreadable) and why it cannot read it. */
export interface AmountReading {
  amount: number | null;
  problem: string;
}

export const TEXT_AMOUNT_UNREADABLE = "Không đọc được số: chỉ nhập chữ số, nhóm nghìn bằng dấu chấm, ví dụ 1.234.567";
export const TEXT_AMOUNT_GROUPS = "Nhóm chữ số chưa đúng: sau mỗi dấu chấm là đúng 3 chữ số, ví dụ 1.234.567";
export const TEXT_AMOUNT_COMMAS = "Nhóm nghìn bằng dấu chấm, không dùng dấu phẩy: ví dụ 1.234.567";
export const TEXT_AMOUNT_FRACTION = "Chỉ nhận số nguyên, không có phần lẻ sau dấu phẩy";
export const TEXT_AMOUNT_NEGATIVE = "Không nhận số âm";
export const TEXT_AMOUNT_TOO_LARGE = "Số quá lớn";

// Group separators: full stop, space, no-break space and narrow no-break space (what a copy from a report may hold).
const SEPARATORS = /[.\u0020\u00a0\u202f]/g;
const DIGITS_AND_SEPARATORS = /^[\d.\u0020\u00a0\u202f]*$/;
const PLAIN = /^\d+$/;
const GROUPED_DOTS = /^\d{1,3}(\.\d{3})+$/;
const GROUPED_SPACES = /^\d{1,3}([\u0020\u00a0\u202f]\d{3})+$/;
const ENGLISH_GROUPS = /^\d{1,3}(,\d{3})+$/;
const FRACTION = /^[\d.\u0020\u00a0\u202f]*\d,\d+$/;
const CURRENCY = /\s*(đ|₫|vnđ|vnd)$/i;

/** The digits of a typed amount without its group separators. */
export const amountDigits = (text: string): string => text.replace(SEPARATORS, "");

/** Whether `text` holds only digits and group separators. */
export const onlyAmountCharacters = (text: string): boolean => DIGITS_AND_SEPARATORS.test(text);

/** The text without surrounding blanks and the currency mark after it. */
const bareAmount = (text: string) => text.trim().replace(CURRENCY, "").trim();

/** Whether a typed amount is blank, plain digits or well grouped: a text shown as it is. */
export function amountWellFormed(text: string): boolean {
  const t = bareAmount(text);
  return t === "" || PLAIN.test(t) || GROUPED_DOTS.test(t) || GROUPED_SPACES.test(t);
}

/** What a typed amount reads as: a whole number, none for a blank text, or none and the reason it cannot be read. */
export function readAmount(text: string): AmountReading {
  const t = bareAmount(text);
  if (t === "") return { amount: null, problem: "" };
  if (!amountWellFormed(t)) {
    if (t.startsWith("-") && readAmount(t.slice(1)).amount !== null) return { amount: null, problem: TEXT_AMOUNT_NEGATIVE };
    if (ENGLISH_GROUPS.test(t)) return { amount: null, problem: TEXT_AMOUNT_COMMAS };
    if (FRACTION.test(t)) return { amount: null, problem: TEXT_AMOUNT_FRACTION };
    if (onlyAmountCharacters(t)) return { amount: null, problem: TEXT_AMOUNT_GROUPS };
    return { amount: null, problem: TEXT_AMOUNT_UNREADABLE };
  }
  const n = Number(amountDigits(t));
  return Number.isSafeInteger(n) ? { amount: n, problem: "" } : { amount: null, problem: TEXT_AMOUNT_TOO_LARGE };
}

/** A typed amount of whole đồng (readAmount): the number, 0 for a blank text, null when it cannot be read. */
export function parseAmountVN(text: string): number | null {
  const { amount, problem } = readAmount(text);
  return problem ? null : (amount ?? 0);
}

/** The digits of a text of digits and separators grouped by full stops ("1.2345" → "12.345"); any other text as it is. */
export function groupAmountInput(text: string): string {
  if (!onlyAmountCharacters(text)) return text;
  const digits = amountDigits(text);
  if (digits === "") return "";
  const n = Number(digits);
  return Number.isSafeInteger(n) ? formatMoney(n) : text;
}
