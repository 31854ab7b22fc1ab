/*
 * Downloads one direction of a company's invoices through a sidecar process and stores them page
 * by page. gdt_sync_invoices starts the child, logs in, then repeats request, reply and store
 * until the list ends, a stop is asked or the page cap is reached. Each reply's cursor goes into
 * the next request, so pages must be fetched strictly in order. The counts gather in one
 * DirectionResult, which direction_reply turns into the answer for the caller. The portal lock
 * covers only the exchanges with the sidecar, not the database work or the pauses.
 */
#include "tax_portal/invoice_sync.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <mutex>

#include "books/invoice_booking.h"
#include "books/portal_profile.h"
#include "core/json.h"
#include "core/log.h"
#include "core/utf8.h"
#include "tax_portal/invoice_mapping.h"
#include "tax_portal/invoice_store.h"
#include "tax_portal/portal_login.h"
#include "tax_portal/portal_password.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {

namespace {

// Counts the first try too, so a page is sent at most three times.
constexpr int kRateLimitAttempts = 3;
constexpr std::chrono::seconds kRateLimitStep{5};
constexpr std::chrono::seconds kPagePause{1};

// What one page's reply says.
struct Page {
  // The empty default lets a reply of an unexpected shape look like a page without items, which
  // ends the download.
  Json items = Json::array();
  std::optional<std::string> cursor;
  bool more = false;
};

// Reads a page reply's data: a bare array is one last page; an object carries items, cursor, total and more.
Page read_page(const Json& data, std::optional<int64_t>& total) {
  Page page;
  if (data.is_array()) {
    page.items = data;
    return page;
  }
  if (!data.is_object()) return page;
  if (auto items = data.find("items"); items != data.end() && items->is_array()) page.items = *items;
  // An empty `state` counts as no cursor, since asking with it could not continue the list.
  if (auto state = data.find("state");
      state != data.end() && state->is_string() && !state->get_ref<const std::string&>().empty()) {
    page.cursor = state->get<std::string>();
  }
  if (auto t = data.find("total"); t != data.end()) {
    // `total` is overwritten only by a usable number, so a total given on an earlier page survives
    // later pages that leave it out.
    if (auto n = json_int64(*t)) total = *n;
  }
  // An explicit has_more decides. Without it, more pages are assumed only when there is both a
  // cursor and at least one item.
  if (auto more = data.find("has_more"); more != data.end() && more->is_boolean()) {
    page.more = more->get<bool>();
  } else {
    page.more = page.cursor.has_value() && !page.items.empty();
  }
  return page;
}

// The members of every page request but the size and the cursor; a filter outside its range is not sent.
Json fixed_page_members(const DirectionRequest& request) {
  Json payload = Json::object();
  payload["chieu"] = request.chieu;
  payload["den_ngay"] = ngay_iso_sang_vn(request.den_ngay);
  payload["tu_ngay"] = ngay_iso_sang_vn(request.tu_ngay);
  // A value such as 0 is left out of the request, which then asks without this filter.
  if (request.tthai && *request.tthai >= 1 && *request.tthai <= 6) payload["tthai"] = *request.tthai;
  if (request.ttxly && *request.ttxly >= 0 && *request.ttxly <= 8) payload["ttxly"] = *request.ttxly;
  return payload;
}

void print_ready_line(std::string_view line) {
  const std::string text = "GDT Sidecar Status: " + clip_utf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed so that the line shows at once even when stdout is a pipe and therefore buffered.
  std::fflush(stdout);
}

}  // namespace

Result<PortalSyncResult> direction_reply(const DirectionResult& result) {
  // A redirect stands in for the whole download, so its reply is returned without any of the
  // counts below.
  if (result.redirect) return records::read_typed<PortalSyncResult>(*result.redirect);
  PortalSyncResult data;
  data.fetched = result.fetched;
  data.imported = result.imported;
  data.status = result.complete() ? "success" : "partial";
  data.total.emplace(result.total);
  // Zero counts leave the field unset instead of reporting 0.
  if (result.skipped > 0) data.skipped = result.skipped;
  if (result.reversed > 0) data.reversed = result.reversed;
  data.reversal_note = reversal_note(result.reversed, result.restored, result.reversal_notes);
  return data;
}

std::optional<std::string> reversal_note(int64_t reversed, int64_t restored, const std::vector<std::string>& notes) {
  std::vector<std::string> parts;
  if (reversed > 0) {
    parts.push_back(fmt::format(
        "Đã đảo {} chứng từ, phiếu kho đã ghi sổ của hóa đơn bị hủy hoặc bị thay thế trên cổng thuế", reversed));
  }
  if (restored > 0) {
    parts.push_back(
        fmt::format("Đã ghi lại {} chứng từ, phiếu kho của hóa đơn có hiệu lực trở lại trên cổng thuế", restored));
  }
  for (std::size_t i = 0; i < notes.size() && i < books::kShownNotes; ++i) parts.push_back(notes[i]);
  // The test also protects the subtraction, which is unsigned and would wrap around with fewer
  // notes than the limit.
  if (notes.size() > books::kShownNotes) {
    parts.push_back(fmt::format("và {} ghi chú khác", notes.size() - books::kShownNotes));
  }
  // No part at all gives no note, so callers can tell "nothing happened" from an empty text.
  if (parts.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(parts, "; "));
}

Result<DirectionResult> gdt_sync_invoices(const PortalEnv& env, const AppState& state,
                                          const DirectionRequest& request) {
  // Checked before the password is read or a child is started, so a bad direction costs nothing.
  if (request.chieu != "ban_ra" && request.chieu != "mua_vao") {
    return Err::invalid_input(
        fmt::format("Chiều hóa đơn không hợp lệ: '{}' (chỉ nhận ban_ra hoặc mua_vao)", clip_utf8(request.chieu, 64)));
  }
  if (auto st = env.stopped(); !st) return st.err();
  auto password = lay_mat_khau_gdt(state, request.mst);
  if (!password) return password.err();
  auto child = SidecarChild::start(env.sidecar);
  if (!child) return child.err();
  // The portal lock is held for each exchange (the login, one page), never across the pauses between them, so a
  // login test or another company's download takes its turn in between.
  auto hold_portal = [&]() -> Result<std::unique_lock<TurnLock>> {
    // A false return means that the stop came while waiting for the turn, and the stop's own error
    // is passed on. Otherwise the lock is already held, hence adopt_lock; the unique_lock then
    // releases it on every early return.
    if (!state.tax_portal_lock->lock_unless(env.stop.get())) return env.stopped().err();
    return std::unique_lock<TurnLock>(*state.tax_portal_lock, std::adopt_lock);
  };

  auto ready = child->read_line();
  if (!ready) return ready.err();
  if (*ready) print_ready_line(**ready);

  // This download never answers a captcha; when the sidecar then falls silent, the failure says why.
  bool captcha_asked = false;
  // A failure while reading the sidecar is the portal's; one that says the session was lost stays so.
  auto read_failure = [&](const Err& error) {
    const ErrorKind kind =
        error.kind == ErrorKind::SessionExpired ? ErrorKind::SessionExpired : ErrorKind::OutsideService;
    if (!child->timed_out() || !captcha_asked) return Err::of(kind, error.text);
    return Err::of(
        kind, error.text +
                  " Cổng GDT đang yêu cầu nhập mã captcha mà lần tải hóa đơn này không thể trả lời; hãy thử lại sau.");
  };
  LoginExchange exchange;
  exchange.setup_id = exchange.setup_label = "setup_key_1";
  exchange.login_id = "login_1";
  exchange.login_label = "login_loop";
  exchange.allow_browser = request.allow_browser;
  exchange.on_other_login_line = [&](const Json& line) -> Status {
    const std::string* id = line_id(line);
    // Only noted here; the login goes on, and read_failure uses the flag if the sidecar later
    // times out.
    if (id && *id == "require_captcha") captcha_asked = true;
    return {};
  };
  auto login_turn = hold_portal();
  if (!login_turn) return login_turn.err();
  auto login = log_in(*child, exchange, request.mst, *password);
  // Released before the outcome is examined, so the redirect handling and the first store do not
  // keep others from the portal.
  login_turn->unlock();
  // A cancellation passes through unchanged, so that a requested stop is not reported as a portal
  // failure.
  if (!login) return login.kind() == ErrorKind::Cancelled ? login.err() : read_failure(login.err());
  if (login->kind == LoginOutcome::Kind::ended)
    return Err::outside_service("Sidecar kết thúc đột ngột trước khi đăng nhập thành công");
  if (login->kind == LoginOutcome::Kind::refused) {
    // The refusal keeps the kind its text names, so a background run tells an expired session from a wrong password.
    const std::string cause = login->error ? *login->error : std::string(kUnknownCause);
    return Err::of(sidecar_error_kind(cause), std::string(kLoginRefusedPrefix) + clip_utf8(cause));
  }

  // Runs before the first page request, because a redirect for this tax code means that no
  // invoices are fetched under it.
  auto redirect = books::xu_ly_mst_chuyen_huong(env.events, state, request.mst, login->data);
  if (!redirect) return redirect.err();
  DirectionResult result;
  if (*redirect) {
    child->terminate();
    result.redirect = std::move(**redirect);
    return result;
  }

  const Json fixed = fixed_page_members(request);
  std::optional<std::string> cursor;
  std::optional<std::string> last_skip_error;
  for (int n = 0; n < kMaxPages; ++n) {
    // Request ids count from 0 ("fetch_page_0"), while logs and error texts count from 1.
    const int page_number = n + 1;
    SidecarRequest page_request = make_request("lay_danh_sach", fmt::format("fetch_page_{}", n), fixed);
    page_request.payload["size"] = kPageSize;
    // The first request carries no cursor and so starts at the head of the list.
    if (cursor) page_request.payload["state"] = *cursor;
    // Built once per page, so every retry sends the same id and cursor and asks for the same page.
    const std::string line = request_line(page_request);

    SidecarReply reply;
    for (int attempt = 1;; ++attempt) {
      // Each attempt takes its own turn; the lock is given back before the rate-limit wait, so
      // other work can use the portal meanwhile.
      auto turn = hold_portal();
      if (!turn) return turn.err();
      if (auto st = child->write_line(line); !st) return st.err();
      auto answered = await_reply(*child, page_request.id);
      turn->unlock();
      if (!answered) return answered.kind() == ErrorKind::Cancelled ? answered.err() : read_failure(answered.err());
      // No reply without an error means that the sidecar's output ended before this page was
      // answered.
      if (!*answered) {
        child->terminate();
        return Err::outside_service("Sidecar kết thúc giữa chừng khi tải danh sách hóa đơn");
      }
      if ((*answered)->success) {
        reply = std::move(**answered);
        break;
      }
      const Err failure = reply_failure(**answered, "Không thể tải hóa đơn");
      // Only rate limiting is retried. Attempts 1 and 2 wait and go round again; the third failure
      // falls through to the error below.
      if (failure.kind == ErrorKind::RateLimited && attempt < kRateLimitAttempts) {
        log_line("GDT", fmt::format("Rate limit trang {} — chờ rồi thử lại ({}/{})", page_number, attempt,
                                    kRateLimitAttempts));
        // The wait grows with the attempt: 5 seconds after the first, 10 after the second.
        env.sleep(kRateLimitStep * attempt);
        if (auto st = env.stopped(); !st) {
          child->terminate();
          return st.err();
        }
        continue;
      }
      child->terminate();
      return Err::of(failure.kind, "Lỗi tải dữ liệu GDT: " + clip_utf8(failure.text));
    }

    Page page = read_page(reply.data, result.total);
    // A page without items ends the list even when the reply claims that there is more.
    if (page.items.empty()) break;
    const auto count = static_cast<int64_t>(page.items.size());
    result.fetched += count;
    // Each page is committed on its own, so a failure on page 4 leaves pages 1 to 3 stored. The
    // date is taken anew for each page, so a run past midnight uses the new day.
    auto written =
        store_invoice_page(*state.db, request.mst, request.chieu, page.items, format_local_date(env.clock()));
    if (!written) {
      child->terminate();
      return Err::database(
          fmt::format("Không lưu được trang {} của danh sách hóa đơn: {}", page_number, written.error()));
    }
    result.imported += written->imported;
    result.skipped += written->skipped;
    result.reversed += written->reversed;
    result.restored += written->restored;
    for (std::string& note : written->reversal_notes) result.reversal_notes.push_back(std::move(note));
    // A page without skipped items does not erase the text kept from an earlier one.
    if (written->last_error) last_skip_error = written->last_error;
    log_line("GDT", fmt::format("{} trang {}:+{} (upsert {}, fetched {}{})", request.chieu, page_number, count,
                                result.imported, result.fetched,
                                result.total ? fmt::format("/{}", *result.total) : std::string()));

    // A known total ends the loop as well: with 120 of 120 fetched, no further page is asked for
    // even if has_more is true. `fetched` counts skipped items too, so they do not hold this back.
    if (!page.more || !page.cursor || (result.total && result.fetched >= *result.total)) break;
    // Reached only when the portal has more to give, so a list that ends exactly on the last
    // allowed page is not marked as cut short.
    if (n + 1 == kMaxPages) {
      log_line("GDT", fmt::format("{}: dừng ở {} trang, cổng GDT còn hóa đơn chưa tải", request.chieu, kMaxPages));
      result.page_cap_reached = true;
      break;
    }
    cursor = std::move(page.cursor);
    env.sleep(kPagePause);
    // What the run stored stays; the next run asks for the window again, since this one is not recorded.
    if (auto st = env.stopped(); !st) {
      child->terminate();
      return st.err();
    }
  }
  child->terminate();

  // Fails only when nothing at all was stored. With one imported row the run succeeds and the
  // skipped count reports the rest; an empty list is a success with zero counts.
  if (result.skipped > 0 && result.imported == 0) {
    return Err::database(fmt::format("Không lưu được hóa đơn nào trong {} hóa đơn tải về từ cổng GDT: {}",
                                     result.fetched, last_skip_error.value_or("")));
  }
  return result;
}

}  // namespace sokara::tax_portal
