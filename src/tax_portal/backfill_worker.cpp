#include "tax_portal/backfill_worker.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <set>

#include "books/company_registry.h"
#include "core/log.h"
#include "invoices/portal_detail.h"
#include "invoices/reads.h"
#include "tax_portal/backfill.h"
#include "tax_portal/portal_password.h"
#include "tax_portal/portal_session.h"
#include "tax_portal/session_call.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {

namespace {

std::string session_failure(const Err& error) {
  return error.kind == ErrorKind::SessionExpired ? kBackfillSessionExpired : error.text;
}

// Whether a failed portal call asks for a fresh login: too many failures in a row, the portal asking to slow down,
// or a lost or refused login.
bool needs_relogin(const Err& error, unsigned streak) {
  return streak >= kBackfillFailuresBeforeRelogin || error.kind == ErrorKind::RateLimited ||
         error.kind == ErrorKind::SessionExpired || names_the_login(error.text);
}

class Run {
 public:
  Run(PortalEnv env, std::shared_ptr<AppState> state, std::string mst)
      : env_(std::move(env)), state_(std::move(state)), record_(backfill_record(*state_)), mst_(std::move(mst)) {}

  void go() {
    try {
      if (auto error = work()) error_end(*error);
    } catch (const std::exception& e) {
      error_end(std::string("Lỗi không mong đợi khi tải chi tiết hóa đơn: ") + e.what());
    } catch (...) {
      error_end("Lỗi không mong đợi khi tải chi tiết hóa đơn");
    }
  }

 private:
  // Changes the record and reports it, under the record's lock.
  template <class Change>
  void update(Change change) {
    std::lock_guard lock(record_.mu);
    change(record_.value);
    emit_backfill_progress(env_.events, record_.value);
  }

  // The invoices still without detail, counted before the record's lock is taken (the count waits for a
  // connection and the database); none when the count fails.
  std::optional<int64_t> count_missing() {
    auto n = dem_hoa_don_thieu_chi_tiet(*state_->db, mst_, env_.clock);
    return n ? std::optional<int64_t>(*n) : std::nullopt;
  }

  // The run's target from a count taken just before; unchanged without one.
  static void retarget(BackfillStatus& s, std::optional<int64_t> missing) {
    if (missing) s.total = s.fetched + *missing + s.failed;
  }

  // The run; an error end's message, none for a normal end.
  std::optional<std::string> work() {
    auto password = lay_mat_khau_gdt(*state_, mst_);
    if (!password) return password.error();
    auto opened = gdt_sidecar_session(env_, *state_, mst_, *password, false);
    if (!opened) return session_failure(opened.err());
    session_.emplace(std::move(*opened));

    std::set<int64_t> tried;
    unsigned taken = 0;
    unsigned streak = 0;
    for (;;) {
      {
        std::lock_guard lock(record_.mu);
        const BackfillStatus& s = record_.value;
        if (s.stop_requested || !s.mst || *s.mst != mst_) break;
      }
      if (taken >= kBackfillMaxTaken || company_deleted()) break;

      std::optional<int64_t> id;
      {
        std::lock_guard lock(record_.mu);
        auto& queue = record_.value.priority_queue;
        if (!queue.empty()) {
          id = queue.front();
          queue.pop_front();
        }
      }
      if (id) {
        auto cached = invoices::get_hoa_don_detail_json(*state_->db, *id);
        if (cached && *cached) continue;
      } else {
        auto next = select_next(tried);
        if (!next) return next.error();
        if (!*next) break;
        id = **next;
      }
      ++taken;

      auto hoa_don = invoices::lay_hoa_don_theo_id(*state_->db, *id);
      Result<Json> payload = hoa_don ? tham_so_tra_cuu_hoa_don(*hoa_don) : Result<Json>(hoa_don.err());
      if (!payload) {
        tried.insert(*id);
        update([&](BackfillStatus& s) {
          s.failed += 1;
          s.last_error = payload.error();
        });
        continue;
      }

      auto detail =
          send_one_request(session_->child, fmt::format("detail_bf_{}", *id), "lay_chi_tiet_hoa_don", *payload);
      if (detail) {
        const Status stored = invoices::luu_chi_tiet_hoa_don(*state_->db, *id, write_json(*detail));
        if (stored) {
          streak = 0;
          const auto missing = count_missing();
          update([&](BackfillStatus& s) {
            s.fetched += 1;
            s.last_error.reset();
            retarget(s, missing);
          });
        } else {
          update([&](BackfillStatus& s) {
            s.failed += 1;
            s.last_error = stored.error();
          });
        }
      } else {
        const Err& failure = detail.err();
        const std::string& error = failure.text;
        ++streak;
        tried.insert(*id);
        update([&](BackfillStatus& s) {
          s.failed += 1;
          s.last_error = error;
        });
        if (needs_relogin(failure, streak)) {
          env_.sleep(kBackfillReloginPause);
          session_->child.terminate();
          session_.reset();
          auto again = gdt_sidecar_session(env_, *state_, mst_, *password, false);
          if (!again) return session_failure(again.err());
          session_.emplace(std::move(*again));
          streak = 0;
        }
      }
      env_.sleep(kBackfillPause);
    }
    normal_end();
    return std::nullopt;
  }

  // Whether the company's row is gone (the company was deleted while the run worked for it); a failed look counts
  // as still there.
  bool company_deleted() {
    auto conn = state_->db->acquire();
    if (!conn) return false;
    auto exists = books::company_exists(**conn, mst_);
    return exists && !*exists;
  }

  // The newest invoice still without detail that this run has not tried; none when there is none among the first
  // rows of the selection.
  Result<std::optional<int64_t>> select_next(const std::set<int64_t>& tried) {
    return invoices::next_missing_detail(*state_->db, mst_, backfill_since_date(env_.clock), kBackfillSelection, tried);
  }

  void normal_end() {
    if (session_) session_->child.terminate();
    session_.reset();
    const auto missing = count_missing();
    update([&](BackfillStatus& s) {
      s.running = false;
      s.stop_requested = false;
      retarget(s, missing);
    });
  }

  void error_end(const std::string& message) {
    session_.reset();
    update([&](BackfillStatus& s) {
      s.running = false;
      s.last_error = message;
    });
    log_line("detail-backfill", "stopped with error: " + message);
  }

  PortalEnv env_;
  std::shared_ptr<AppState> state_;
  Guarded<BackfillStatus>& record_;
  std::string mst_;
  std::optional<GdtSidecarSession> session_;
};

}  // namespace

void backfill_worker(PortalEnv env, std::shared_ptr<AppState> state, std::string mst) {
  Run(std::move(env), std::move(state), std::move(mst)).go();
}

}  // namespace sokara::tax_portal
