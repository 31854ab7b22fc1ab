#include "support/stand_in_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "support/test_certificates.h"

namespace sokara::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::cerr << "stand-in: " << what << '\n';
  std::abort();
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);  // httplib::Headers compares names case-insensitively
  return it == headers.end() ? std::string() : it->second;
}

Handler reply_with(int status, std::string body, std::string content_type) {
  return [status, body = std::move(body), content_type = std::move(content_type)](const httplib::Request&,
                                                                                  httplib::Response& res) {
    res.status = status;
    if (!body.empty()) res.set_content(body, content_type);
  };
}

Handler redirect_to(std::string location, int status) {
  return [location = std::move(location), status](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(location, status);
  };
}

StandInServer::StandInServer() : StandInServer(std::make_unique<httplib::Server>(), "http") {}

StandInServer::StandInServer(const TlsIdentity& identity)
    : StandInServer(std::make_unique<httplib::SSLServer>(identity.cert_file.c_str(), identity.key_file.c_str()),
                    "https") {}

StandInServer::StandInServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
  if (!server_->is_valid()) fail("server could not be set up");
  auto route = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
  server_->Get(".*", route);
  server_->Post(".*", route);
  server_->Put(".*", route);
  server_->Patch(".*", route);
  server_->Delete(".*", route);
  server_->Options(".*", route);
  // The library's default SO_REUSEPORT lets the system hand one free port to two stand-ins of tests running side
  // by side (their requests then reach either one, or listening fails): each stand-in's socket is its own.
  server_->set_socket_options([](socket_t) {});
  // Binding listens at once, so clients may connect before the accept loop runs. A port taken between the
  // system's choice and listening is given up for another.
  for (int attempt = 0; attempt < 20 && port_ <= 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    port_ = server_->bind_to_any_port("127.0.0.1");
  }
  if (port_ <= 0) fail("cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the loop runs; wait for it so the destructor never joins a loop that nobody stops.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInServer::~StandInServer() {
  server_->stop();
  thread_.join();
}

void StandInServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_[{method, path}] = std::move(handler);
}

std::string StandInServer::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> StandInServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void StandInServer::serve(const httplib::Request& req, httplib::Response& res) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    requests_.push_back({req.method, req.path, req.target, req.headers, req.body});
    // httplib serves HEAD through the GET routes.
    std::string method = req.method == "HEAD" ? "GET" : req.method;
    auto it = handlers_.find({method, req.path});
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) {
    handler(req, res);
  } else {
    res.status = 404;
  }
}

DeadPort::DeadPort(Kind kind) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
  port_ = ntohs(addr.sin_port);
  // A bound socket that does not listen holds the port while the kernel refuses every connection to it; a
  // listening one that never accepts completes handshakes and then stays silent.
  if (kind == Kind::silent && ::listen(fd_, 64) != 0) fail("listen");
}

DeadPort::~DeadPort() { ::close(fd_); }

std::string DeadPort::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

}  // namespace sokara::testing
