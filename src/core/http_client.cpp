/*
 * Runs HTTP exchanges on a libcurl easy handle and turns the outcome into a Response or an error,
 * then helps callers put a refusing reply into words. Both send and stream go through
 * Client::Impl::perform, which sets up the handle, blocks in curl_easy_perform and reads the
 * verdict from a Transfer on its own stack. During that call on_header rebuilds the response head
 * at every status line, and on_body either buffers the bytes or hands them to the caller's sink.
 * The flags the two callbacks leave in the Transfer decide whether a curl failure becomes an error
 * or a Response with body_error set. The status functions below need no client: refusal_account
 * joins the cause of a status with what refusal_words can extract from the body.
 */
#include "core/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/fs.h"
#include "core/json.h"
#include "core/utf8.h"

namespace sokara::http {
namespace {

// curl_global_init is not thread-safe and must run once before any handle exists; its outcome is kept for every
// later client.
CURLcode global_init_result() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // The first caller runs the initialisation while concurrent callers wait for it. A failure is
  // not retried: each later call returns the same code.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

// Folds only A to Z, so the result does not depend on the locale. The four-iterator std::equal
// also makes strings of different lengths unequal.
bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Line ends are stripped only at the back, which is enough to turn the bare "\r\n" that ends a
// response head into an empty view; on_header relies on this.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Frees the whole list, not just its first node.
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// State of one transfer, shared with the curl callbacks.
struct Transfer {
  // Borrowed, like `sink`: both belong to the caller of perform and outlive the transfer because
  // perform blocks.
  const Request* request = nullptr;
  const ChunkSink* sink = nullptr;  // null: buffer the body

  Response head;  // the response being received; reset at every new status line
  bool head_complete = false;
  bool head_is_final = false;  // the last complete head is not an interim (1xx) or a redirect being followed
  // Set by the first body callback, even when that chunk is then refused; perform then returns the
  // head with body_error rather than a bare error.
  bool body_started = false;
  // This flag and `cancelled` tell apart the two ways on_body makes curl stop, since curl reports
  // both as CURLE_WRITE_ERROR.
  bool cap_exceeded = false;
  bool cancelled = false;
  std::string body;
};

// Tells whether curl will go on to another address, so that this head is not the answer. A 304
// answers a conditional request, and a 3xx without Location leads nowhere, so both count as final
// responses.
bool is_followed_redirect(const Transfer& t) {
  if (!t.request->follow_redirects) return false;
  int s = t.head.status;
  return s >= 300 && s < 400 && s != 304 && t.head.header("Location") != nullptr;
}

// curl calls this once per complete header line, status lines and the closing blank line included.
// The data is not null-terminated, and returning anything but the full size would abort the
// transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response head: interim responses and followed redirects are replaced by the next one.
    t.head = Response{};
    t.head_complete = false;
    t.head_is_final = false;
    // The status is the run of digits after the first blank: "HTTP/1.1 404 Not Found" gives 4, 40,
    // then 404. A status line without a reason works the same way; one without a blank leaves
    // status 0.
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      int code = 0;
      for (size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
      t.head.status = code;
      t.head.reason = std::string(reason_phrase(code));
    }
  } else if (trim(line).empty()) {
    t.head_complete = true;
    // A 100 followed by a 200 is final only at the second blank line. A 302 being followed stays
    // non-final, so when the next hop cannot be reached, perform reports an error instead of the
    // redirect.
    t.head_is_final = t.head.status >= 200 && !is_followed_redirect(t);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t.head.headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  t.body_started = true;
  if (t.sink) {
    // The chunk is a view into curl's buffer, so a sink that needs the bytes later must copy them.
    if (!(*t.sink)(t.head, std::string_view(data, n))) {
      t.cancelled = true;
      return 0;  // makes curl stop the transfer
    }
    return n;
  }
  // Checked before appending, so the buffer never passes the cap and a body of exactly the cap is
  // accepted. With a cap of 10 and 8 bytes held, a chunk of 3 stops the transfer.
  if (t.body.size() + n > t.request->max_body_bytes) {
    t.cap_exceeded = true;
    return 0;
  }
  t.body.append(data, n);
  return n;
}

// What a failed transfer means to the user, by libcurl's code; libcurl's own words follow it in brackets.
std::string_view failure_lead(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Không tìm thấy địa chỉ máy chủ";
    case CURLE_COULDNT_CONNECT:
      return "Không kết nối được tới máy chủ";
    case CURLE_OPERATION_TIMEDOUT:
      return "Máy chủ không trả lời trong thời gian chờ";
    case CURLE_GOT_NOTHING:
      return "Máy chủ đóng kết nối mà không trả lời";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "Kết nối tới máy chủ bị ngắt giữa chừng";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return "Không lập được kết nối an toàn (TLS) với máy chủ";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Máy chủ chuyển hướng quá nhiều lần";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Địa chỉ máy chủ không hợp lệ";
    case CURLE_OUT_OF_MEMORY:
      return "Không đủ bộ nhớ cho kết nối mạng";
    // CURLE_WRITE_ERROR from the body cap also lands here, but perform then replaces the whole
    // text.
    default:
      return "Lỗi kết nối mạng";
  }
}

}  // namespace

// The pointer leads into `headers`, so it is valid only while this Response and its header list
// stay unchanged.
const std::string* Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return &h.value;
  }
  return nullptr;
}

struct Client::Impl {
  CURL* handle = nullptr;
  ~Impl() {
    // The handle is null when create drops an Impl after curl_easy_init failed.
    if (handle) curl_easy_cleanup(handle);
  }

  Result<Response> perform(const Request& request, const ChunkSink* sink);
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Impl to
// delete it. A moved-from Client holds no Impl and must not send until it is assigned a new one.
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

Result<Client> Client::create() {
  // Must come before curl_easy_init, which would otherwise run the global initialisation itself,
  // outside the once-only guard.
  if (CURLcode rc = global_init_result(); rc != CURLE_OK) return Err::failed(curl_easy_strerror(rc));
  auto impl = std::make_unique<Impl>();
  impl->handle = curl_easy_init();
  if (!impl->handle) return Err::failed("Không tạo được kết nối HTTP");
  return Client(std::move(impl));
}

// A null sink is what selects buffering in on_body, and with it the max_body_bytes check.
Result<Response> Client::send(const Request& request) { return impl_->perform(request, nullptr); }

Result<Response> Client::stream(const Request& request, const ChunkSink& sink) {
  return impl_->perform(request, &sink);
}

Result<Response> Client::Impl::perform(const Request& request, const ChunkSink* sink) {
  // Keeps the connection cache of the handle while dropping every option of the previous request.
  curl_easy_reset(handle);
  Transfer t;
  t.request = &request;
  t.sink = sink;
  // Zeroed so that an empty first byte later means curl wrote no detail, in which case the generic
  // text for the code is used.
  std::array<char, CURL_ERROR_SIZE> error{};

  Slist headers;
  bool has_content_type = false;
  auto append = [&headers](const std::string& line) {
    // curl_slist_append copies the line and returns the head of the list, which is the old head
    // except for the first line. Without the release, reset would free the very list it is being
    // given.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  for (const auto& h : request.headers) {
    if (iequals(h.name, "Content-Type")) has_content_type = true;
    // curl drops "Name:" lines with no value; "Name;" sends the header empty.
    append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // curl would otherwise add a form content type to every body and hold large bodies for "100 Continue".
  if (!has_content_type) append("Content-Type:");
  append("Expect:");

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps a server's redirect from leading to another scheme, such as file.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Stops curl from using signals for its time-outs, which a program with several threads needs.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl require that the certificate names the host; VERIFYPEER alone checks
  // only the chain of issuers.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // With zero, curl applies its own connect limit of 300 seconds; the default total of 30 seconds
  // ends the attempt sooner.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // curl needs both values: a stall_timeout of 60 fails the transfer once it has stayed below 1
  // byte per second for 60 seconds. This too is reported as CURLE_OPERATION_TIMEDOUT.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, request.stall_timeout.count() > 0 ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);

  if (request.method == "HEAD") {
    // A custom method name would change only the word sent; NOBODY also tells curl that no body
    // follows the head.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // The explicit size lets the body hold zero bytes, where curl would otherwise stop at the
    // first one. POSTFIELDS does not copy, so request.body must stay unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    // Without an explicit empty body, curl would take the POST data from its read callback, which
    // by default reads standard input.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
  }

  CURLcode rc = curl_easy_perform(handle);
  // The buffer is local to this call while the handle lives on, so the pointer is withdrawn before
  // it dangles.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  // A sink that returned false asked for the stop, so this write error counts as a normal end. The
  // flag is needed because the size cap raises the same code.
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.cancelled)) {
    t.head.body = std::move(t.body);
    return std::move(t.head);
  }
  std::string text = error[0] ? std::string(error.data()) : std::string(curl_easy_strerror(rc));
  text = fmt::format("{} ({})", failure_lead(rc), text);
  long os_error = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
  // Out of descriptors: said plainly, since the user can do something about it.
  if (os_error == EMFILE || os_error == ENFILE) text = errno_text(static_cast<int>(os_error));
  // Comes after the other texts so that it overrides them: curl itself only knows that its write
  // callback refused data.
  if (t.cap_exceeded) {
    text = fmt::format("Phản hồi của máy chủ lớn hơn giới hạn {} byte (response body exceeds the limit of {} bytes)",
                       request.max_body_bytes, request.max_body_bytes);
  }
  // Once the final head is in, the request itself succeeded; only its body is missing.
  if ((t.head_complete && t.head_is_final) || t.body_started) {
    // The partial t.body is left behind on purpose, so a caller never mistakes it for a whole one.
    // In a stream, the sink has already received its chunks.
    t.head.body_error = std::move(text);
    return std::move(t.head);
  }
  // Reached when no final head and no body arrived, for instance after a refused connection or a
  // time-out following only a 103.
  return Err::outside_service(std::move(text));
}

// The views point to string literals and stay valid for the whole run. refusal_words compares
// server text with these phrases, so changing one also changes which replies are dropped as
// repetition.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

std::string status_text(int status) {
  std::string_view phrase = reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

namespace {

// Exact codes come first, then the hundreds, so the result is never empty: 418 gets the general
// 4xx cause, while 200 or 0 gets the unknown-code text.
std::string_view refusal_cause(int status) {
  switch (status) {
    case 400:
      return "máy chủ không nhận yêu cầu này";
    case 401:
      return "chưa đăng nhập hoặc phiên đăng nhập đã hết hạn";
    case 403:
      return "không được phép truy cập";
    case 404:
      return "không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai";
    case 405:
      return "máy chủ không nhận cách gọi này";
    case 408:
      return "máy chủ chờ yêu cầu quá lâu";
    case 409:
      return "dữ liệu xung đột với dữ liệu trên máy chủ";
    case 410:
      return "chức năng hoặc dữ liệu này không còn trên máy chủ";
    case 413:
      return "dữ liệu gửi đi quá lớn";
    case 414:
      return "địa chỉ yêu cầu quá dài";
    case 415:
      return "máy chủ không nhận kiểu dữ liệu gửi đi";
    case 422:
      return "dữ liệu gửi đi không hợp lệ";
    case 429:
      return "gửi quá nhiều yêu cầu, hãy thử lại sau ít phút";
    case 500:
      return "máy chủ gặp lỗi nội bộ";
    case 501:
      return "máy chủ chưa hỗ trợ chức năng này";
    case 502:
      return "cổng vào máy chủ không nhận được trả lời hợp lệ";
    case 503:
      return "máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau";
    case 504:
      return "máy chủ không trả lời kịp";
    default:
      break;
  }
  if (status >= 300 && status < 400) return "máy chủ chuyển sang địa chỉ khác";
  if (status >= 400 && status < 500) return "máy chủ từ chối yêu cầu";
  if (status >= 500 && status < 600) return "máy chủ gặp lỗi";
  return "mã trả lời không xác định";
}

// A leading '<' is enough by itself; elsewhere only the listed tags count, so "use <b> here" still
// passes as readable text.
bool looks_like_markup(std::string_view text) {
  if (text.starts_with('<')) return true;
  for (std::string_view tag : {"<html", "<HTML", "<body", "<BODY", "<!doctype", "<!DOCTYPE"}) {
    if (text.find(tag) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string refusal_words(std::string_view body) {
  std::string_view text = trim_unicode_space(body);
  if (text.empty() || looks_like_markup(text)) return {};
  std::string words;
  Json parsed;
  // Text that does not parse within these limits is not an error: it falls to the else branch and
  // is treated as plain text.
  if (parse_json(text, parsed, nullptr, {.max_depth = 16, .max_bytes = 1 << 20})) {
    if (parsed.is_string()) {
      words = parsed.get<std::string>();
    } else if (parsed.is_object()) {
      // The order is the priority: {"error":"x","message":"y"} yields "y". An object with none of
      // these keys, an array or a number leaves `words` empty.
      for (const char* key : {"detail", "message", "error"}) {
        if (const std::string* member = json_text_member(parsed, key)) {
          words = *member;
          break;
        }
      }
    }
  } else {
    words = std::string(text);
  }
  // Each character is replaced singly, so "a\r\nb" keeps two blanks between its words.
  for (char& c : words) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  words = std::string(trim_unicode_space(words));
  // Checked again because a JSON member can itself carry an HTML page, which the first check on
  // the raw body need not notice.
  if (looks_like_markup(words)) return {};
  return clip_utf8(words, 300);
}

std::string refusal_words(int status, std::string_view body) {
  std::string words = refusal_words(body);
  // The words reduced to their letters, lower case, one blank between them; the reason phrase likewise.
  const auto letters = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      // Bytes with the high bit set count as letters, so UTF-8 text such as Vietnamese survives
      // the reduction and does not collapse into blanks.
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80);
      if (letter) {
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      } else if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  const std::string_view phrase = reason_phrase(status);
  // For 404, "404 not found." reduces to "not found" and is dropped, while "Not found: user 7"
  // reduces to "not found user" and is kept. The empty-phrase test matters for unknown codes: a
  // reply of digits alone reduces to nothing and would otherwise match.
  if (!phrase.empty() && letters(words) == letters(phrase)) return {};
  return words;
}

std::string status_in_words(int status) { return fmt::format("{} ({})", status, refusal_cause(status)); }

// With status 404, a body of "Not Found" adds nothing after the cause, while {"detail":"no such
// user"} adds ": no such user".
std::string refusal_account(int status, std::string_view body) {
  std::string out = "mã " + status_in_words(status);
  if (std::string words = refusal_words(status, body); !words.empty()) out += ": " + words;
  return out;
}

}  // namespace sokara::http
