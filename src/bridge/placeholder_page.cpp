/*
 * Answers page requests when no front end is packaged: a fixed HTML page for the two root paths, a
 * plain-text 404 for the rest.
 */
#include "bridge/bridge.h"

namespace sokara::bridge {

namespace {

// The page has no script, style or link of its own, so it may forbid everything.
constexpr const char* kStrictPolicy = "default-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr const char* kPage =
    "<!doctype html>\n"
    "<html lang=\"vi\">\n"
    "<head><meta charset=\"utf-8\"><title>Sokara</title></head>\n"
    "<body>\n"
    "<h1>Sokara</h1>\n"
    "<p>Giao diện người dùng chưa được đóng gói vào bản dựng này của Sokara.</p>\n"
    "<p>Cầu nối cục bộ vẫn nhận lệnh tại <code>/__ipc/invoke</code> và gửi sự kiện tại "
    "<code>/__ipc/events</code>.</p>\n"
    "</body>\n"
    "</html>\n";

}  // namespace

PageResponse placeholder_page(const std::string& path) {
  PageResponse page;
  page.content_type = "text/html; charset=utf-8";
  // Set before the path is looked at, so the 404 carries the same policy and nosniff headers as
  // the page.
  page.headers = {{"Content-Security-Policy", kStrictPolicy}, {"X-Content-Type-Options", "nosniff"}};
  // Exact match: /index.html gets the page, while /index.html/ gets the 404.
  if (path == "/" || path == "/index.html") {
    page.body = kPage;
  } else {
    page.status = 404;
    page.content_type = "text/plain; charset=utf-8";
    page.body = "Không tìm thấy trang này.\n";
  }
  return page;
}

}  // namespace sokara::bridge
