// The one HTTP(S) client of the back end: outgoing requests with time-outs, redirect policy, a cap on buffered
// bodies and streamed bodies. TLS certificates are always verified; failures are values carrying the transport's
// own error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace sokara::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// Buffered bodies larger than this fail unless the request sets its own cap.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{64} << 20;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // Sent as is; no Content-Type is added, so JSON callers name it in `headers`.
  std::optional<std::string> body;
  // The whole exchange, from connecting until the last byte of the body. Zero means no limit.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Connecting only (name resolution, TCP and TLS handshakes). Zero leaves it bounded by `timeout` alone.
  std::chrono::milliseconds connect_timeout{0};
  // The exchange fails when no byte arrives for this long (whole seconds); for long downloads without a total
  // limit. Zero: no such limit.
  std::chrono::seconds stall_timeout{0};
  bool follow_redirects = true;
  long max_redirects = 10;
  // Largest body `Client::send` keeps in memory; a larger one leaves `Response::body_error` set.
  size_t max_body_bytes = kDefaultMaxBodyBytes;
  // PEM file of the certificate authorities to trust instead of the system's (test stand-ins). Empty: system.
  std::string ca_file;
};

struct Response {
  int status = 0;
  // The standard reason phrase of `status` ("Not Found"), whatever the server wrote; empty for unknown codes.
  std::string reason;
  // Header fields of the final response, in the order received.
  Headers headers;
  std::string body;
  // Set when the status and headers arrived but the body could not be read in full (broken connection,
  // time-out, size cap); `body` is then empty.
  std::optional<std::string> body_error;

  // The value of the first header named `name` (case-insensitive), or null.
  const std::string* header(std::string_view name) const;
};

// Receives the final response's body piece by piece; `head` holds its status and headers (no body). Returning
// false stops the transfer at once; the call then ends normally with what was received so far.
using ChunkSink = std::function<bool(const Response& head, std::string_view chunk)>;

// A client: owns one transfer handle and the connections it keeps open; not shared between threads.
class Client {
 public:
  // Sets up a client; fails with the library's text when the transport cannot be initialised.
  static Result<Client> create();

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Sends `request` and reads the whole body. Fails when no final response head arrived: no connection, name
  // resolution, TLS or time-out failure, too many redirects, bad address; the text says which in Vietnamese, with
  // the transport's own words in brackets ("Máy chủ đóng kết nối mà không trả lời (Empty reply from server)"), as
  // does `body_error`.
  Result<Response> send(const Request& request);

  // Like `send`, but hands each body chunk to `sink` instead of keeping it; the returned body stays empty and
  // `max_body_bytes` does not apply.
  Result<Response> stream(const Request& request, const ChunkSink& sink);

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The standard reason phrase of an HTTP status code ("Service Unavailable"), or empty when the code has none.
std::string_view reason_phrase(int status);

// The code, a blank and its standard reason phrase ("404 Not Found"); "<unknown status code>" stands in for a
// code without one. For logs; a text a person reads says status_in_words.
std::string status_text(int status);

// The code and, in parentheses, what it stands for in Vietnamese: "404 (không tìm thấy địa chỉ được gọi: máy chủ chưa
// có chức năng này hoặc địa chỉ sai)", the cause refusal_account gives.
std::string status_in_words(int status);

// The readable words of an error reply's body, on one line and cut to 300 bytes: a JSON reply's "detail",
// "message" or "error" text, or a plain text; empty for the markup of an HTML page, a wordless JSON value or nothing.
std::string refusal_words(std::string_view body);
// The same for a reply of `status`, also empty when the words only repeat its reason phrase ("Not Found", "404 not
// found.", "not found"), which status_in_words already says in Vietnamese.
std::string refusal_words(int status, std::string_view body);

// What a reply outside 2xx tells a person, in Vietnamese: "mã {status} ({cause})" with the cause the status stands
// for ("không tìm thấy địa chỉ được gọi" for 404, "địa chỉ yêu cầu quá dài" for 414, ...), then ": " and what the
// server said when its body says something a person can read (refusal_words of the status).
std::string refusal_account(int status, std::string_view body);

}  // namespace sokara::http
