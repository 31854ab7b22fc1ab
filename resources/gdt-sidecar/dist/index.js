'use strict';
// The stand-in tax-portal sidecar: speaks Sokara's sidecar line protocol on standard input and output and answers
// from deterministic demo data instead of the real portals (no network). A scenario file named by
// SOKARA_SIDECAR_SCENARIO scripts replies, errors, paging, bad lines, exits and silence; SOKARA_SIDECAR_TRANSCRIPT
// names a file that receives every line read. See ../README.md.

const crypto = require('crypto');
const fs = require('fs');
const readline = require('readline');
const demo = require('./demo-data');

// ---- Scenario -------------------------------------------------------------------------------------------------

function loadScenario() {
  const file = process.env.SOKARA_SIDECAR_SCENARIO;
  if (!file) return {};
  try {
    const scenario = JSON.parse(fs.readFileSync(file, 'utf8'));
    if (scenario === null || typeof scenario !== 'object' || Array.isArray(scenario)) throw new Error('not an object');
    return scenario;
  } catch (e) {
    process.stderr.write(`[gdt-sidecar stand-in] scenario ${file} unusable: ${e.message}\n`);
    process.exit(2);
  }
  return {};
}

const scenario = loadScenario();
demo.useMixedRates(scenario.mixed_rates);
const steps = (Array.isArray(scenario.steps) ? scenario.steps : []).map((s) => ({ ...s, used: 0 }));
const transcript = process.env.SOKARA_SIDECAR_TRANSCRIPT;

// The first step that matches the request and has uses left.
function stepFor(request) {
  for (const step of steps) {
    if (step.action !== undefined && step.action !== request.action) continue;
    if (step.id !== undefined && step.id !== request.id) continue;
    const times = step.repeat ? Infinity : Number.isInteger(step.times) ? step.times : 1;
    if (step.used >= times) continue;
    step.used += 1;
    return step;
  }
  return null;
}

// ---- Output ---------------------------------------------------------------------------------------------------

let silent = false;

function writeLine(value) {
  if (silent) return;
  process.stdout.write(`${typeof value === 'string' ? value : JSON.stringify(value)}\n`);
}

function reply(id, data) {
  writeLine({ id, success: true, data });
}

function fail(id, error) {
  writeLine({ id, success: false, error });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ends the process the way the scenario says: "exit" (with exit_code), "silence" (stays alive, writes nothing),
// "close_stdout" (closes its output and goes on reading).
function finish(how, exitCode) {
  if (how === 'exit') process.exit(Number.isInteger(exitCode) ? exitCode : 0);
  if (how === 'silence') {
    silent = true;
    setInterval(() => {}, 1 << 30);
  }
  if (how === 'close_stdout') {
    silent = true;
    fs.closeSync(1);
  }
}

// ---- Session --------------------------------------------------------------------------------------------------

const session = { key: null, mst: null, pendingLogin: null, captchasAsked: 0 };
const windowCache = new Map();

function normaliseMst(text) {
  return String(text).replace(/\s+/gu, '');
}

function openCredentials(encrypted) {
  if (!session.key) throw new Error('chưa có khóa phiên');
  if (!encrypted || typeof encrypted !== 'object') throw new Error('thiếu thông tin đăng nhập mã hóa');
  const { ciphertext, iv, tag } = encrypted;
  if (![ciphertext, iv, tag].every((v) => typeof v === 'string' && /^[0-9a-f]*$/.test(v))) {
    throw new Error('thông tin đăng nhập mã hóa sai dạng');
  }
  const decipher = crypto.createDecipheriv('aes-256-gcm', session.key, Buffer.from(iv, 'hex'));
  decipher.setAuthTag(Buffer.from(tag, 'hex'));
  const text = Buffer.concat([decipher.update(Buffer.from(ciphertext, 'hex')), decipher.final()]).toString('utf8');
  const credentials = JSON.parse(text);
  if (typeof credentials.mst !== 'string' || typeof credentials.mat_khau !== 'string') {
    throw new Error('thông tin đăng nhập thiếu mst hoặc mat_khau');
  }
  return credentials;
}

function expectedPassword(mst) {
  if (scenario.passwords && typeof scenario.passwords[mst] === 'string') return scenario.passwords[mst];
  return typeof scenario.password === 'string' ? scenario.password : null;
}

function completeLogin(id, credentials) {
  const mst = normaliseMst(credentials.mst);
  const expected = expectedPassword(mst);
  if (credentials.mat_khau === '' || (expected !== null && credentials.mat_khau !== expected)) {
    fail(id, 'Sai mật khẩu hoặc mã số thuế');
    return;
  }
  session.mst = mst;
  const profileMst = demo.profileMst(mst);
  const self = demo.company(profileMst);
  reply(id, {
    offline: false,
    profile: { mst: profileMst, name: self.ten },
    profile_mst: profileMst,
    reused: false,
    ...(scenario.login_data && typeof scenario.login_data === 'object' ? scenario.login_data : {}),
  });
}

// Asks for a captcha while the scenario wants more of them, else answers the login.
function askOrComplete(id, credentials) {
  const captcha = scenario.captcha;
  const asks = captcha ? (Number.isInteger(captcha.times) ? captcha.times : 1) : 0;
  if (session.captchasAsked < asks) {
    session.captchasAsked += 1;
    session.pendingLogin = { id, credentials };
    writeLine({ id: 'require_captcha', image_base64: typeof captcha.image_base64 === 'string' ? captcha.image_base64 : '' });
    return;
  }
  completeLogin(id, credentials);
}

function handleLogin(request) {
  let credentials;
  try {
    credentials = openCredentials(request.encrypted);
  } catch (e) {
    fail(request.id, `Không giải mã được thông tin đăng nhập: ${e.message}`);
    return;
  }
  askOrComplete(request.id, credentials);
}

function handleCaptchaAnswer(request) {
  reply(request.id, { accepted: true });
  const pending = session.pendingLogin;
  if (!pending) return;
  session.pendingLogin = null;
  const text = request.payload && request.payload.text;
  if (typeof scenario.captcha.answer === 'string' && text !== scenario.captcha.answer) {
    fail(pending.id, 'Mã captcha không đúng');
    return;
  }
  askOrComplete(pending.id, pending.credentials);
}

// ---- E-invoice portal -----------------------------------------------------------------------------------------

// What the scenario's `changes` make of the logged-in company's invoices, worked out once: the status each changed
// invoice is listed with (by series and number), and the invoices that replace others, with their direction.
let changesOf = null;
function scriptedChanges() {
  if (changesOf && changesOf.mst === session.mst) return changesOf;
  changesOf = { mst: session.mst, statuses: new Map(), replacing: [] };
  (Array.isArray(scenario.changes) ? scenario.changes : []).forEach((change, index) => {
    if (!change || typeof change !== 'object') return;
    const key = `${change.khhdon}/${change.shdon}`;
    if (Number.isInteger(change.tthai)) changesOf.statuses.set(key, change.tthai);
    const by = change.replaced_by;
    if (!by || typeof by !== 'object' || demo.dayNumber(by.tdlap) === null) return;
    const original = demo.invoiceOfNumber(session.mst, change.shdon, change.khhdon, change.chieu);
    if (!original) return;
    changesOf.statuses.set(key, 4);
    const scale = typeof by.scale === 'number' && by.scale > 0 ? by.scale : 1;
    changesOf.replacing.push({ chieu: original.chieu, ...demo.replacingInvoice(original, by.tdlap, scale, index) });
  });
  return changesOf;
}

// `item` with the status the scenario gives it, if any.
function withScriptedStatus(item) {
  const tthai = scriptedChanges().statuses.get(`${item.khhdon}/${item.shdon}`);
  return tthai === undefined ? item : { ...item, tthai };
}

// The window's invoice positions for the logged-in company, cached across its pages.
function windowList(payload) {
  const from = demo.dayNumber(payload.tu_ngay);
  const to = demo.dayNumber(payload.den_ngay);
  if (from === null || to === null) return null;
  const chieu = payload.chieu === 'mua_vao' ? 'mua_vao' : 'ban_ra';
  const key = JSON.stringify([session.mst, chieu, from, to, payload.tthai, payload.ttxly]);
  if (windowCache.has(key)) return windowCache.get(key);
  const widest = scenario.widest === true;
  let items = demo.windowPositions(session.mst, chieu, from, to, scenario.invoice_count, widest)
    .map(({ day, k }) => withScriptedStatus(demo.invoiceAt(session.mst, chieu, day, k, widest).item));
  for (const replacing of scriptedChanges().replacing) {
    const day = demo.dayNumber(replacing.item.tdlap.slice(0, 10));
    if (replacing.chieu === chieu && day >= from && day <= to) items.push(replacing.item);
  }
  if (Number.isInteger(payload.tthai)) items = items.filter((i) => i.tthai === payload.tthai);
  if (Number.isInteger(payload.ttxly)) items = items.filter((i) => i.ttxly === payload.ttxly);
  windowCache.set(key, items);
  return items;
}

function handleList(request) {
  const payload = request.payload || {};
  const items = windowList(payload);
  if (items === null) {
    fail(request.id, `Ngày không hợp lệ: ${payload.tu_ngay} - ${payload.den_ngay}`);
    return;
  }
  const size = Number.isInteger(payload.size) && payload.size > 0 ? Math.min(payload.size, 200) : 50;
  let offset = 0;
  if (typeof payload.state === 'string') {
    const m = /^offset:(\d+)$/.exec(Buffer.from(payload.state, 'base64').toString('utf8'));
    if (!m) {
      fail(request.id, 'Con trỏ trang không hợp lệ');
      return;
    }
    offset = Number(m[1]);
  }
  const page = items.slice(offset, offset + size);
  const next = offset + page.length;
  const data = { items: page, total: items.length, has_more: next < items.length };
  if (data.has_more) data.state = Buffer.from(`offset:${next}`, 'utf8').toString('base64');
  reply(request.id, data);
}

function handleInvoice(request, asXml) {
  const lookup = request.payload || {};
  const replacing = scriptedChanges().replacing.find(({ item }) =>
    String(item.shdon) === String(lookup.shdon) && item.khhdon === String(lookup.khhdon) &&
    item.nbmst === String(lookup.nbmst));
  const drawn = replacing ? null : demo.findInvoice(session.mst, lookup, scenario.widest === true);
  const found = replacing || (drawn && { ...drawn, item: withScriptedStatus(drawn.item) });
  if (!found) {
    fail(request.id, 'Không tìm thấy hóa đơn trên cổng GDT');
    return;
  }
  reply(request.id, asXml ? { xml: demo.invoiceXml(found) } : demo.invoiceDetail(found));
}

// ---- E-tax portal ---------------------------------------------------------------------------------------------

const CAPTCHA_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><text x="10" y="28" ' +
  'font-size="24">K7M2Q</text></svg>';

function dossierOf(payload) {
  const mst = normaliseMst(payload.mst || '');
  return demo.dossiers(mst).find((d) => d.ma_ho_so === payload.ma_ho_so) || null;
}

function handleTax(request) {
  const payload = request.payload || {};
  if (typeof payload.mst !== 'string' || normaliseMst(payload.mst) === '') {
    fail(request.id, 'Thiếu MST');
    return;
  }
  const mst = normaliseMst(payload.mst);
  switch (request.action) {
    case 'tax_captcha':
      reply(request.id, { image_base64: Buffer.from(CAPTCHA_SVG, 'utf8').toString('base64'), mime: 'image/svg+xml', mst });
      return;
    case 'tax_login':
      reply(request.id, { logged_in: true, mst, ten_nguoi_nop_thue: demo.company(mst).ten });
      return;
    case 'tax_search': {
      const list = demo.dossiers(mst);
      const items = list.map(({ file, ...item }) => (file ? { ...item, download: file } : item));
      reply(request.id, {
        items, total: items.length, enriched: items.length, validated: items.length,
        downloaded: list.filter((d) => d.file).length,
      });
      return;
    }
    case 'tax_detail': {
      const d = dossierOf(payload);
      if (!d) {
        fail(request.id, 'Không tìm thấy hồ sơ');
        return;
      }
      reply(request.id, {
        fields: { 'Mã hồ sơ': d.ma_ho_so, 'Tên thủ tục': d.ten_tthc, 'Kỳ tính thuế': d.ky_tinh_thue, 'Ngày nộp': d.ngay_nop },
        tien_trinh: d.tien_trinh,
        raw_html: d.raw_html,
      });
      return;
    }
    case 'tax_download': {
      const d = dossierOf(payload);
      if (!d || !d.file) {
        fail(request.id, d ? 'Hồ sơ không có tệp đính kèm' : 'Không tìm thấy hồ sơ');
        return;
      }
      reply(request.id, { bytes_base64: d.file.bytes_base64, file_name: d.file.file_name });
      return;
    }
    default:
      fail(request.id, `Hành động không được hỗ trợ: ${request.action}`);
  }
}

// ---- Dispatch -------------------------------------------------------------------------------------------------

function builtIn(request) {
  switch (request.action) {
    case 'setup_key': {
      const key = request.payload && request.payload.key;
      if (typeof key !== 'string' || !/^[0-9a-f]{64}$/.test(key)) {
        fail(request.id, 'Khóa phiên không hợp lệ');
        return;
      }
      session.key = Buffer.from(key, 'hex');
      reply(request.id, { ok: true });
      return;
    }
    case 'login':
      handleLogin(request);
      return;
    case 'submit_captcha':
      handleCaptchaAnswer(request);
      return;
    case 'lay_danh_sach':
    case 'lay_chi_tiet_hoa_don':
    case 'export_xml':
      if (!session.mst) {
        fail(request.id, 'SESSION_EXPIRED: chưa đăng nhập cổng GDT');
        return;
      }
      if (request.action === 'lay_danh_sach') handleList(request);
      else handleInvoice(request, request.action === 'export_xml');
      return;
    default:
      if (String(request.action).startsWith('tax_')) {
        handleTax(request);
        return;
      }
      fail(request.id, `Hành động không được hỗ trợ: ${request.action}`);
  }
}

async function handle(line) {
  if (transcript) fs.appendFileSync(transcript, `${line}\n`);
  if (silent) return;
  let request;
  try {
    request = JSON.parse(line);
  } catch (e) {
    writeLine({ id: null, success: false, error: `Dòng yêu cầu không phải JSON: ${e.message}` });
    return;
  }
  if (request === null || typeof request !== 'object' || Array.isArray(request)) {
    writeLine({ id: null, success: false, error: 'Yêu cầu phải là một đối tượng JSON' });
    return;
  }
  const step = stepFor(request);
  const delay = step && Number.isInteger(step.delay_ms) ? step.delay_ms : scenario.reply_delay_ms;
  if (Number.isInteger(delay) && delay > 0) await sleep(delay);
  if (!step) {
    builtIn(request);
    return;
  }
  for (const extra of Array.isArray(step.lines) ? step.lines : []) writeLine(extra);
  if (step.reply !== undefined) {
    writeLine({ id: request.id, ...step.reply });
  } else if (step.then === undefined) {
    builtIn(request);
  }
  if (step.then !== undefined) finish(step.then, step.exit_code);
}

async function main() {
  if (scenario.ready !== false) {
    writeLine(typeof scenario.ready === 'string' ? scenario.ready : { id: 'ready', status: 'ready', sidecar: 'sokara-stand-in' });
  }
  if (scenario.start !== undefined) finish(scenario.start, scenario.exit_code);
  const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
  for await (const line of lines) await handle(line);
  if (!silent) process.exit(0);
}

main();
