'use strict';
// Deterministic demo data of the stand-in portals: every company (tax code) has its partners, its sales and purchase
// invoices of every day with their goods lines, and a few tax-filing dossiers. Everything is drawn from a seed made
// of the tax code (and the day and position of an invoice), so the same request always gets the same answer, on
// every machine, whatever window it asks for.

// ---- Seeded draws ---------------------------------------------------------------------------------------------

// FNV-1a over the UTF-8 bytes of a text.
function hash32(text) {
  let h = 0x811c9dc5;
  for (const byte of Buffer.from(String(text), 'utf8')) {
    h ^= byte;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

// Mulberry32: a small generator with the same sequence everywhere.
function rng(seedText) {
  let a = hash32(seedText);
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    unit: next,
    below: (n) => Math.floor(next() * n),
    pick: (items) => items[Math.floor(next() * items.length)],
    between: (lo, hi) => lo + next() * (hi - lo),
  };
}

// ---- Calendar -------------------------------------------------------------------------------------------------

const DAY_MS = 86400000;
const EPOCH = Date.UTC(2000, 0, 1);

function validIso(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const t = Date.UTC(+m[1], +m[2] - 1, +m[3]);
  const d = new Date(t);
  if (d.getUTCFullYear() !== +m[1] || d.getUTCMonth() !== +m[2] - 1 || d.getUTCDate() !== +m[3]) return null;
  return t;
}

// "DD/MM/YYYY" (as the list request sends it) or "YYYY-MM-DD": the day number since 2000-01-01, or null.
function dayNumber(text) {
  const vn = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(String(text));
  const t = vn ? validIso(`${vn[3]}-${vn[2].padStart(2, '0')}-${vn[1].padStart(2, '0')}`) : validIso(String(text));
  return t === null ? null : Math.round((t - EPOCH) / DAY_MS);
}

function isoOfDay(day) {
  return new Date(EPOCH + day * DAY_MS).toISOString().slice(0, 10);
}

function vnOfIso(iso) {
  return `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}`;
}

// ---- Vocabulary -----------------------------------------------------------------------------------------------

const PROVINCES = [
  ['01', 'Hà Nội', ['Quận Cầu Giấy', 'Quận Hoàn Kiếm', 'Quận Đống Đa']],
  ['03', 'TP. Hồ Chí Minh', ['Quận 1', 'Quận Bình Thạnh', 'Thành phố Thủ Đức']],
  ['02', 'Hải Phòng', ['Quận Ngô Quyền', 'Quận Lê Chân', 'Quận Hồng Bàng']],
  ['04', 'Đà Nẵng', ['Quận Hải Châu', 'Quận Sơn Trà', 'Quận Thanh Khê']],
  ['37', 'Bình Dương', ['Thành phố Thủ Dầu Một', 'Thành phố Dĩ An', 'Thành phố Thuận An']],
  ['36', 'Đồng Nai', ['Thành phố Biên Hòa', 'Huyện Long Thành', 'Huyện Nhơn Trạch']],
];
const STREETS = ['Láng Hạ', 'Nguyễn Trãi', 'Lê Lợi', 'Trần Hưng Đạo', 'Hai Bà Trưng', 'Điện Biên Phủ',
  'Lý Thường Kiệt', 'Phạm Văn Đồng', 'Nguyễn Văn Linh', 'Võ Văn Kiệt', 'Hùng Vương', 'Quang Trung'];
const FORMS = ['Công ty TNHH', 'Công ty Cổ phần', 'Công ty TNHH MTV', 'Doanh nghiệp tư nhân'];
const TRADES = ['Thương mại', 'Dịch vụ', 'Thương mại và Dịch vụ', 'Xây dựng', 'Vận tải', 'Công nghệ', 'Thực phẩm',
  'Sản xuất', 'Điện máy', 'Vật liệu xây dựng', 'Nội thất', 'Xuất nhập khẩu'];
const BRAND_FIRST = ['Minh', 'Hoàng', 'An', 'Thành', 'Phú', 'Đại', 'Tân', 'Hưng', 'Bình', 'Trường', 'Việt', 'Gia',
  'Quang', 'Hải', 'Ngọc', 'Đức', 'Bảo', 'Khánh', 'Vĩnh', 'Xuân'];
const BRAND_SECOND = ['Phát', 'Long', 'Khang', 'Thịnh', 'Phong', 'Sơn', 'Hà', 'Dương', 'Huy', 'Đạt', 'Anh', 'Lợi',
  'Tín', 'Thành', 'Hòa', 'Lộc', 'Nguyên', 'Tâm', 'Cường', 'Thuận'];
// [name, unit, lowest price, highest price, largest quantity]
const GOODS = [
  ['Giấy A4 Double A 70gsm', 'ram', 65000, 95000, 200],
  ['Mực in HP 12A', 'hộp', 250000, 450000, 20],
  ['Dịch vụ vận chuyển hàng hóa', 'chuyến', 800000, 12000000, 4],
  ['Xi măng PCB40', 'tấn', 1200000, 1600000, 60],
  ['Thép cuộn D8', 'kg', 14000, 19000, 5000],
  ['Laptop Dell Latitude 5440', 'chiếc', 18000000, 28000000, 10],
  ['Dịch vụ tư vấn thuế', 'gói', 3000000, 25000000, 1],
  ['Nước uống đóng chai 500ml', 'thùng', 85000, 130000, 100],
  ['Bàn làm việc gỗ công nghiệp', 'cái', 1500000, 4500000, 20],
  ['Xăng RON 95-III', 'lít', 21000, 25500, 500],
  ['Gạo ST25', 'kg', 28000, 38000, 2000],
  ['Cà phê rang xay', 'kg', 180000, 450000, 100],
  ['Ghế xoay văn phòng', 'cái', 900000, 3200000, 30],
  ['Dịch vụ bảo trì điều hòa', 'lần', 300000, 1500000, 12],
  ['Thùng carton 5 lớp', 'cái', 6000, 18000, 5000],
  ['Sơn nước nội thất Dulux 18L', 'thùng', 1800000, 2600000, 50],
  ['Gạch ốp lát 60x60', 'm2', 180000, 420000, 800],
  ['Thuê văn phòng', 'tháng', 15000000, 120000000, 1],
];
const RATES = [['10%', 0.1, 0.6], ['8%', 0.08, 0.3], ['5%', 0.05, 0.1]];

// ---- Companies and partners -----------------------------------------------------------------------------------

// The check digit of a 10-digit tax code, or null when its nine digits admit none.
function checkDigit(nine) {
  const weights = [31, 29, 23, 19, 17, 13, 7, 5, 3];
  let sum = 0;
  for (let i = 0; i < 9; i += 1) sum += Number(nine[i]) * weights[i];
  const digit = 10 - (sum % 11);
  return digit === 10 ? null : digit;
}

function partyFrom(r, mst) {
  const province = r.pick(PROVINCES);
  return {
    mst,
    ten: `${r.pick(FORMS)} ${r.pick(TRADES)} ${r.pick(BRAND_FIRST)} ${r.pick(BRAND_SECOND)}`,
    dia_chi: `Số ${1 + r.below(320)} ${r.pick(STREETS)}, ${r.pick(province[2])}, ${province[1]}`,
  };
}

// The company behind a tax code (tax codes are compared without blanks).
function company(mst) {
  return partyFrom(rng(`company|${mst}`), mst);
}

// Demo accounts whose portal profile belongs to another tax code (the portal moved the company to a new code).
const PROFILE_REDIRECTS = { '0100000001': '0311111111' };

// The tax code the portal's profile reports after a login as `mst`.
function profileMst(mst) {
  return PROFILE_REDIRECTS[mst] || mst;
}

const partnerCache = new Map();
// The company's twelve trading partners.
function partners(mst) {
  if (partnerCache.has(mst)) return partnerCache.get(mst);
  const r = rng(`partners|${mst}`);
  const out = [];
  while (out.length < 12) {
    const nine = r.pick(PROVINCES)[0] + String(r.below(10000000)).padStart(7, '0');
    const digit = checkDigit(nine);
    if (digit === null || nine + digit === mst) continue;
    out.push(partyFrom(r, nine + digit));
  }
  partnerCache.set(mst, out);
  return out;
}

// The invoice series of a seller in a year: "C24T" and two letters of the seller's own.
function series(sellerMst, year) {
  const letters = 'ABCDEGHKLMNPQRSTUVXY';
  const h = hash32(`series|${sellerMst}`);
  return `C${String(year).slice(2)}T${letters[h % letters.length]}${letters[(h >>> 8) % letters.length]}`;
}

function hex(r, digits) {
  let out = '';
  for (let i = 0; i < digits; i += 1) out += '0123456789ABCDEF'[r.below(16)];
  return out;
}

function roundTo(value, step) {
  return Math.round(value / step) * step;
}

// ---- Invoice numbers -------------------------------------------------------------------------------------------

const PER_DAY_LIMIT = 9999;

// The invoice number of position `k` of day `day`: the day and the position can be read back from it.
function invoiceNumber(day, k) {
  return day * 10000 + k + 1;
}

function positionOfNumber(shdon) {
  const n = Number(shdon);
  if (!Number.isInteger(n) || n <= 0) return null;
  return { day: Math.floor(n / 10000), k: (n % 10000) - 1 };
}

// ---- The widest invoice --------------------------------------------------------------------------------------

const longest = (words) => words.reduce((a, b) => (b.length > a.length ? b : a));
// The goods whose line can reach the largest amount (its highest price times its largest quantity).
const COSTLIEST = GOODS.reduce((a, b) => (b[3] * b[4] > a[3] * a[4] ? b : a));

// A partner as long as the demo data can draw one: its tax code kept, the longest words in its name and address.
function widestParty(party) {
  const province = PROVINCES.reduce((a, b) => (longest(b[2]).length + b[1].length > longest(a[2]).length + a[1].length ? b : a));
  return {
    mst: party.mst,
    ten: `${longest(FORMS)} ${longest(TRADES)} ${longest(BRAND_FIRST)} ${longest(BRAND_SECOND)}`,
    dia_chi: `Số 320 ${longest(STREETS)}, ${longest(province[2])}, ${province[1]}`,
  };
}

// ---- Mixed rates ----------------------------------------------------------------------------------------------

// The seed of the mixed-rate draws (the scenario's `mixed_rates`), or null: every invoice at one rate.
let mixedSeed = null;
function useMixedRates(seed) {
  mixedSeed = seed === undefined || seed === null || seed === false ? null : String(seed);
}

// [rate text, percent, share of the goods lines drawn at it]
const MIXED_RATES = [['10%', 10, 0.3], ['8%', 8, 0.3], ['5%', 5, 0.15], ['0%', 0, 0.1], ['KCT', 0, 0.1],
  ['KKKNT', 0, 0.05]];

function percentOf(tsuat) {
  const entry = MIXED_RATES.find((e) => e[0] === tsuat);
  return entry ? entry[1] : Number.parseFloat(tsuat) || 0;
}

// The VAT of `amount` at `percent`, in whole đồng, half away from zero (a whole amount times the percent is exact
// before the division, so a half is a half).
function vatAt(amount, percent) {
  const x = (amount * percent) / 100;
  return Math.sign(x) * Math.round(Math.abs(x)) + 0;
}

// The VAT of each rate of the goods and discount lines, as the invoice's `thttltsuat` lists it. `perLine`: each line
// gives its own VAT (`tthue`, set here) and a rate's VAT is theirs added up; otherwise a rate's VAT is rounded once
// over its lines.
function ratesOfLines(lines, perLine) {
  const byRate = new Map();
  for (const line of lines) {
    if (line.tchat !== 1 && line.tchat !== 3) continue;
    const sign = line.tchat === 3 ? -1 : 1;
    const entry = byRate.get(line.tsuat) || { tsuat: line.tsuat, thtien: 0, tthue: 0 };
    entry.thtien += sign * line.thtien;
    if (perLine) {
      line.tthue = vatAt(line.thtien, percentOf(line.tsuat));
      entry.tthue += sign * line.tthue;
    }
    byRate.set(line.tsuat, entry);
  }
  const out = [...byRate.values()];
  if (!perLine) for (const entry of out) entry.tthue = vatAt(entry.thtien, percentOf(entry.tsuat));
  return out;
}

// Every goods line of an invoice at a rate of its own, at a price in odd đồng so that its VAT rounds; a trade discount
// at the rate of one of them. Drawn apart from the invoice's own draws, so every other value stays as it was. Changes
// `lines` in place; gives the invoice's VAT by rate.
function mixRates(mst, chieu, iso, k, lines) {
  const r = rng(`rates|${mixedSeed}|${mst}|${chieu}|${iso}|${k}`);
  const goods = lines.filter((line) => line.tchat === 1);
  for (const line of goods) {
    let u = r.unit();
    let drawn = MIXED_RATES[0];
    for (const entry of MIXED_RATES) {
      if (u < entry[2]) {
        drawn = entry;
        break;
      }
      u -= entry[2];
    }
    line.tsuat = drawn[0];
    line.dgia += 1 + r.below(999);
    line.thtien = line.sluong * line.dgia;
  }
  const discount = lines.find((line) => line.tchat === 3);
  if (discount && goods.length > 0) {
    discount.tsuat = r.pick(goods).tsuat;
    discount.thtien += 1 + r.below(999);
  }
  return ratesOfLines(lines, r.unit() < 0.4);
}

// ---- Invoices -------------------------------------------------------------------------------------------------

// Invoice `k` of day `day` of company `mst` in direction `chieu`, with its goods lines. `widest`: every value that
// a list shows as long as the demo data can make it (the highest rate, five lines of the costliest goods at their
// largest quantity and highest price, the partner's longest name and address, the longest status in turn with
// lowering adjustments and drawn ones); its dates as drawn.
function invoiceAt(mst, chieu, day, k, widest = false) {
  const iso = isoOfDay(day);
  const r = rng(`invoice|${mst}|${chieu}|${iso}|${k}`);
  const self = company(mst);
  const drawnPartner = r.pick(partners(mst));
  const partner = widest ? widestParty(drawnPartner) : drawnPartner;
  const seller = chieu === 'ban_ra' ? self : partner;
  const buyer = chieu === 'ban_ra' ? partner : self;
  const rate = (() => {
    let u = r.unit();
    if (widest) return RATES[0];
    for (const entry of RATES) {
      if (u < entry[2]) return entry;
      u -= entry[2];
    }
    return RATES[0];
  })();
  const lines = [];
  const count = widest ? (r.below(5), 5) : 1 + r.below(5);
  for (let i = 0; i < count; i += 1) {
    const picked = r.pick(GOODS);
    const g = widest ? COSTLIEST : picked;
    const drawnQuantity = 1 + r.below(g[4]);
    const drawnPrice = roundTo(r.between(g[2], g[3]), 1000);
    const quantity = widest ? g[4] : drawnQuantity;
    const price = widest ? g[3] : drawnPrice;
    lines.push({
      stt: i + 1,
      tchat: 1,
      ten: g[0],
      dvtinh: g[1],
      sluong: quantity,
      dgia: price,
      thtien: quantity * price,
      tsuat: rate[0],
    });
  }
  const u = r.unit();
  const drawnStatus = u < 0.9 ? 1 : u < 0.93 ? 2 : u < 0.96 ? 3 : 6;
  // The widest: one in three as drawn, one replaced (the longest status), one a lowering adjustment (the longest
  // amounts, with their minus sign).
  const widestStatus = [drawnStatus, 4, 3][(day + k) % 3];
  const drawn = widest ? widestStatus : drawnStatus;
  const extra = extrasOf(mst, chieu, iso, k, lines, rate, drawn, widest && drawn === 3);
  const mixed = mixedSeed === null || widest ? null : mixRates(mst, chieu, iso, k, lines);
  const beforeTax = lines.reduce((sum, line) => sum + (line.tchat === 3 ? -line.thtien : line.thtien || 0), 0);
  const tax = mixed ? mixed.reduce((sum, entry) => sum + entry.tthue, 0) : Math.round(beforeTax * rate[1]);
  const tthai = extra.tthai;
  const hh = String(1 + r.below(15)).padStart(2, '0');
  const mm = String(r.below(60)).padStart(2, '0');
  const id = `${hex(r, 8)}-${hex(r, 4)}-${hex(r, 4)}-${hex(r, 4)}-${hex(r, 12)}`.toLowerCase();
  const item = {
    id,
    nbmst: seller.mst,
    nbten: seller.ten,
    nbdchi: seller.dia_chi,
    nmmst: buyer.mst,
    nmten: buyer.ten,
    nmdchi: buyer.dia_chi,
    khmshdon: 1,
    khhdon: series(seller.mst, Number(iso.slice(0, 4))),
    shdon: invoiceNumber(day, k),
    tdlap: `${iso}T${hh}:${mm}:00Z`,
    ntao: `${iso}T${hh}:${mm}:00Z`,
    nky: `${iso}T${hh}:${mm}:30Z`,
    cqt: `00${hex(r, 32)}`,
    tgtcthue: beforeTax,
    tgtthue: tax,
    tgtttbso: beforeTax + tax,
    dvtte: 'VND',
    tgia: 1,
    htttoan: r.unit() < 0.7 ? 'TM/CK' : 'Chuyển khoản',
    thttltsuat: mixed || [{ tsuat: rate[0], thtien: beforeTax, tthue: tax }],
    tthai,
    ttxly: r.unit() < 0.85 ? 5 : 8,
    mhdon: id,
  };
  if (tthai === 2 || tthai === 3) Object.assign(item, originalOf(seller.mst, chieu, mst, day, k));
  return { item, lines };
}

// What an invoice carries besides its drawn goods lines, drawn apart from its own draws so every other value of the
// demo data stays as it was: a trade discount (tchat 3) on some invoices, a note line (tchat 4) on a few, a few new
// invoices that a later one replaced (tthai 4), and half of the adjusting ones (tthai 3) a decrease, whose goods
// lines carry the negative difference. Changes `lines` in place; gives the invoice's status.
function extrasOf(mst, chieu, iso, k, lines, rate, tthai, lowering = false) {
  const r = rng(`extras|${mst}|${chieu}|${iso}|${k}`);
  const status = tthai === 1 && r.unit() < 0.05 ? 4 : tthai;
  if (status === 3 && (lowering || r.unit() < 0.5)) {
    for (const line of lines) {
      line.sluong = -line.sluong;
      line.thtien = -line.thtien;
    }
  }
  const goods = lines.reduce((sum, line) => sum + line.thtien, 0);
  if (goods > 0 && r.unit() < 0.15) {
    lines.push({
      stt: lines.length + 1,
      tchat: 3,
      ten: 'Chiết khấu thương mại',
      thtien: roundTo(goods * r.between(0.01, 0.05), 1000),
      tsuat: rate[0],
    });
  }
  if (r.unit() < 0.1) lines.push({ stt: lines.length + 1, tchat: 4, ten: 'Hàng giao tại kho bên mua' });
  return { tthai: status };
}

// The earlier invoice that a replacing (tthai 2) or adjusting (tthai 3) invoice names, as the portal's fields of the
// original: form, series, number, date and kind. Drawn apart from the invoice's own draws, so every other value of
// the demo data stays as it was.
function originalOf(sellerMst, chieu, mst, day, k) {
  const r = rng(`original|${mst}|${chieu}|${day}|${k}`);
  const earlier = Math.max(0, day - 1 - r.below(60));
  const iso = isoOfDay(earlier);
  return {
    khmshdgoc: 1,
    khhdgoc: series(sellerMst, Number(iso.slice(0, 4))),
    shdgoc: invoiceNumber(earlier, r.below(3)),
    tdlhdgoc: `${iso}T00:00:00`,
    lhdgoc: 1,
  };
}

// How many invoices a day holds when no count is imposed: fewer at weekends.
function dailyCount(mst, chieu, day) {
  const weekday = new Date(EPOCH + day * DAY_MS).getUTCDay();
  const r = rng(`count|${mst}|${chieu}|${day}`);
  return weekday === 0 || weekday === 6 ? r.below(2) : r.below(4);
}

// The positions (day, k) of the window's invoices, oldest first; `count` spreads exactly that many over it.
// `widest`: the last positions of each day instead of the first, so the numbers are the longest a day gives.
function windowPositions(mst, chieu, fromDay, toDay, count, widest = false) {
  const drawn = positionsOfWindow(mst, chieu, fromDay, toDay, count);
  return widest ? drawn.map(({ day, k }) => ({ day, k: PER_DAY_LIMIT - 1 - k })) : drawn;
}

function positionsOfWindow(mst, chieu, fromDay, toDay, count) {
  const out = [];
  const days = toDay - fromDay + 1;
  if (days <= 0) return out;
  if (Number.isInteger(count) && count >= 0) {
    const perDay = new Map();
    for (let i = 0; i < count; i += 1) {
      const day = fromDay + Math.floor((i * days) / count);
      const k = perDay.get(day) || 0;
      if (k >= PER_DAY_LIMIT) continue;
      perDay.set(day, k + 1);
      out.push({ day, k });
    }
    return out;
  }
  for (let day = fromDay; day <= toDay; day += 1) {
    const n = dailyCount(mst, chieu, day);
    for (let k = 0; k < n; k += 1) out.push({ day, k });
  }
  return out;
}

// The invoice that the portal's lookup members name, as the company logged in as `mst` sees it; null when none.
// `widest` as for invoiceAt.
function findInvoice(mst, lookup, widest = false) {
  const where = positionOfNumber(lookup.shdon);
  if (!where || where.k < 0) return null;
  const chieu = String(lookup.nbmst) === mst ? 'ban_ra' : 'mua_vao';
  const found = invoiceAt(mst, chieu, where.day, where.k, widest);
  if (found.item.nbmst !== String(lookup.nbmst) || found.item.khhdon !== String(lookup.khhdon)) return null;
  if (lookup.khmshdon !== undefined && String(lookup.khmshdon) !== String(found.item.khmshdon)) return null;
  return found;
}

// The invoice detail as the portal's detail action gives it: the list item with its goods lines.
function invoiceDetail(found) {
  return { ...found.item, hdhhdvu: found.lines, thdon: 'Hóa đơn giá trị gia tăng' };
}

function xmlText(value) {
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The invoice as an (unsigned) e-invoice XML document.
function invoiceXml(found) {
  const i = found.item;
  const party = (tag, mst, ten, diaChi) =>
    `<${tag}><Ten>${xmlText(ten)}</Ten><MST>${xmlText(mst)}</MST><DChi>${xmlText(diaChi)}</DChi></${tag}>`;
  const goods = found.lines
    .map((l) => `<HHDVu><TChat>${l.tchat}</TChat><STT>${l.stt}</STT><THHDVu>${xmlText(l.ten)}</THHDVu>` +
      (l.dvtinh === undefined ? '' : `<DVTinh>${xmlText(l.dvtinh)}</DVTinh>`) +
      (l.sluong === undefined ? '' : `<SLuong>${l.sluong}</SLuong><DGia>${l.dgia}</DGia>`) +
      (l.tsuat === undefined ? '' : `<TSuat>${xmlText(l.tsuat)}</TSuat>`) +
      (l.thtien === undefined ? '' : `<ThTien>${l.thtien}</ThTien>`) + '</HHDVu>')
    .join('');
  return '<?xml version="1.0" encoding="UTF-8"?>' +
    `<HDon><DLHDon Id="DLHDon-${xmlText(i.id)}"><TTChung><PBan>2.0.1</PBan>` +
    '<THDon>Hóa đơn giá trị gia tăng</THDon>' +
    `<KHMSHDon>${i.khmshdon}</KHMSHDon><KHHDon>${xmlText(i.khhdon)}</KHHDon><SHDon>${i.shdon}</SHDon>` +
    `<NLap>${i.tdlap.slice(0, 10)}</NLap><DVTTe>VND</DVTTe><TGia>1</TGia>` +
    `<HTTToan>${xmlText(i.htttoan)}</HTTToan></TTChung><NDHDon>` +
    party('NBan', i.nbmst, i.nbten, i.nbdchi) + party('NMua', i.nmmst, i.nmten, i.nmdchi) +
    `<DSHHDVu>${goods}</DSHHDVu><TToan><TgTCThue>${i.tgtcthue}</TgTCThue><TgTThue>${i.tgtthue}</TgTThue>` +
    `<TgTTTBSo>${i.tgtttbso}</TgTTTBSo></TToan></NDHDon></DLHDon><MCCQT>${i.cqt}</MCCQT></HDon>`;
}

// ---- Changes after the fact -----------------------------------------------------------------------------------

// The invoice of number `shdon` and series `khhdon` that company `mst` sold (or bought), in direction `chieu` when
// given, else the sale first; with its direction; null when there is none.
function invoiceOfNumber(mst, shdon, khhdon, chieu) {
  const where = positionOfNumber(shdon);
  if (!where || where.k < 0) return null;
  for (const direction of chieu ? [chieu] : ['ban_ra', 'mua_vao']) {
    const found = invoiceAt(mst, direction, where.day, where.k);
    if (found.item.khhdon === String(khhdon)) return { chieu: direction, ...found };
  }
  return null;
}

// The first position of a day that the drawn invoices never reach: invoices that replace others are numbered from it.
const REPLACING_POSITION = 9000;

// The invoice that replaces `original` (an invoiceOfNumber result): the same seller, buyer and goods, each goods
// line's quantity times `scale` (rounded, at least 1), dated `iso`, numbered at position REPLACING_POSITION + `index`
// of that day, status 2 (a replacing invoice), naming the original in the portal's fields of the original.
function replacingInvoice(original, iso, scale, index) {
  const o = original.item;
  const day = dayNumber(iso);
  const r = rng(`replacing|${o.id}|${iso}|${index}`);
  const lines = original.lines.map((line) => {
    if (line.tchat !== 1) return { ...line };
    const sluong = Math.max(1, Math.round(line.sluong * scale));
    return { ...line, sluong, thtien: sluong * line.dgia };
  });
  const tsuat = o.thttltsuat[0].tsuat;
  const rate = (RATES.find((entry) => entry[0] === tsuat) || RATES[0])[1];
  const beforeTax = lines.reduce((sum, line) => sum + (line.tchat === 3 ? -line.thtien : line.thtien || 0), 0);
  const mixed = mixedSeed === null ? null : ratesOfLines(lines, lines.some((line) => line.tthue !== undefined));
  const tax = mixed ? mixed.reduce((sum, entry) => sum + entry.tthue, 0) : Math.round(beforeTax * rate);
  const id = `${hex(r, 8)}-${hex(r, 4)}-${hex(r, 4)}-${hex(r, 4)}-${hex(r, 12)}`.toLowerCase();
  const item = {
    ...o,
    id,
    khhdon: series(o.nbmst, Number(iso.slice(0, 4))),
    shdon: invoiceNumber(day, REPLACING_POSITION + index),
    tdlap: `${iso}T08:00:00Z`,
    ntao: `${iso}T08:00:00Z`,
    nky: `${iso}T08:00:30Z`,
    cqt: `00${hex(r, 32)}`,
    tgtcthue: beforeTax,
    tgtthue: tax,
    tgtttbso: beforeTax + tax,
    thttltsuat: mixed || [{ tsuat, thtien: beforeTax, tthue: tax }],
    tthai: 2,
    mhdon: id,
    khmshdgoc: o.khmshdon,
    khhdgoc: o.khhdon,
    shdgoc: o.shdon,
    tdlhdgoc: `${o.tdlap.slice(0, 10)}T00:00:00`,
    lhdgoc: 1,
  };
  return { item, lines };
}

// ---- Tax-filing dossiers --------------------------------------------------------------------------------------

const DOSSIER_KINDS = [
  ['Tờ khai thuế giá trị gia tăng (01/GTGT)', '01/GTGT', 'Q1/2024', '20/04/2024'],
  ['Tờ khai thuế giá trị gia tăng (01/GTGT)', '01/GTGT', 'Q2/2024', '22/07/2024'],
  ['Tờ khai quyết toán thuế thu nhập doanh nghiệp (03/TNDN)', '03/TNDN', '2023', '29/03/2024'],
  ['Báo cáo tài chính (B01-DN)', 'B01-DN', '2023', '30/03/2024'],
];

// The company's dossiers; the first two carry their filed file.
function dossiers(mst) {
  const self = company(mst);
  return DOSSIER_KINDS.map((kind, i) => {
    const r = rng(`dossier|${mst}|${i}`);
    const code = `11320${kind[3].slice(6)}${String(hash32(mst) % 100000).padStart(5, '0')}${String(i + 1).padStart(4, '0')}`;
    const fileName = `${kind[1].replace('/', '-')}_${kind[2].replace('/', '-')}_${mst}.xml`;
    const fileText = '<?xml version="1.0" encoding="UTF-8"?>' +
      `<HSoThueDTu><MaHSo>${code}</MaHSo><TenTKhai>${xmlText(kind[0])}</TenTKhai><KyKKhai>${kind[2]}</KyKKhai>` +
      `<MST>${xmlText(mst)}</MST><TenNNT>${xmlText(self.ten)}</TenNNT><SoTien>${roundTo(r.between(1e6, 9e8), 1000)}</SoTien>` +
      '</HSoThueDTu>';
    return {
      ma_ho_so: code,
      ten_tthc: kind[0],
      to_khai: kind[1],
      ky_tinh_thue: kind[2],
      loai_to_khai: 'Chính thức',
      lan_nop_bo_sung: '0',
      lan_nop: '1',
      co_quan_tiep_nhan: `Chi cục Thuế ${r.pick(PROVINCES)[1]}`,
      ngay_nop: kind[3],
      trang_thai: i === 1 ? 'Đang xử lý' : 'Đã chấp nhận',
      'Hồ sơ đính kèm': i < 2 ? '1 tệp' : '',
      chi_tiet: { ma_ho_so: code, nguoi_nop: self.ten, mst },
      tien_trinh: [
        { thoi_gian: `${kind[3]} 08:15:00`, trang_thai: 'Đã nộp' },
        { thoi_gian: `${kind[3]} 09:02:00`, trang_thai: i === 1 ? 'Đang xử lý' : 'Đã chấp nhận' },
      ],
      raw_html: `<table><tr><td>Mã hồ sơ</td><td>${code}</td></tr><tr><td>Tờ khai</td><td>${xmlText(kind[1])}</td></tr></table>`,
      file: i < 2 ? { file_name: fileName, bytes_base64: Buffer.from(fileText, 'utf8').toString('base64') } : null,
    };
  });
}

module.exports = {
  hash32, rng, dayNumber, isoOfDay, vnOfIso, company, profileMst, partners, invoiceAt, windowPositions, findInvoice,
  invoiceOfNumber, replacingInvoice, invoiceDetail, invoiceXml, dossiers, useMixedRates,
};
