// Loopback stand-ins for the outside services the back end calls: an HTTP or HTTPS server on 127.0.0.1 with a
// random port whose answers each test sets, and which records every request it receives.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sokara::testing {

struct TlsIdentity;

// One request as the stand-in received it.
struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query exactly as sent
  httplib::Headers headers;
  std::string body;

  // The first value of header `name` (case-insensitive), or empty.
  std::string header(const std::string& name) const;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A handler that answers with `status` and `body` (sent with `content_type` when the body is not empty).
Handler reply_with(int status, std::string body = "", std::string content_type = "application/json");

// A handler that redirects to `location` with `status`.
Handler redirect_to(std::string location, int status = 302);

class StandInServer {
 public:
  // Plain HTTP, listening from construction on.
  StandInServer();
  // HTTPS with the certificate and key of `identity`.
  explicit StandInServer(const TlsIdentity& identity);
  // Stops listening and waits for the server thread.
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  // Answers `method` requests for exactly `path` (query ignored) with `handler`, replacing an earlier one.
  // Requests without a handler get 404. Safe to call while requests are being served.
  void on(const std::string& method, const std::string& path, Handler handler);

  // "http://127.0.0.1:{port}" (or https) followed by `path`.
  std::string url(const std::string& path = "") const;
  int port() const { return port_; }

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;

 private:
  explicit StandInServer(std::unique_ptr<httplib::Server> server, std::string scheme);
  void serve(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// A loopback TCP port that answers no HTTP: either connections are refused (nothing listens) or they are accepted
// by the kernel and never answered (to run a client into its time-out). The port stays reserved while this lives.
class DeadPort {
 public:
  enum class Kind { refusing, silent };
  explicit DeadPort(Kind kind);
  ~DeadPort();
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;

  // "http://127.0.0.1:{port}" followed by `path`.
  std::string url(const std::string& path = "/") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace sokara::testing
