// The window's two schemes: "sokara" serves the embedded front end with its policy header, "asset" serves files
// of the application's own folders. The work runs on the blocking pool; WebKit is answered on the main thread.
#include <string>

#include "app_config/frontend_request.h"
#include "shell/host_gtk_internal.h"

namespace sokara::shell::gtk {

namespace {

// Hands a finished response to WebKit with every header as a real HTTP header, so the policy header counts.
void finish(WebKitURISchemeRequest* request, app_config::HttpResponse response) {
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  if (auto type = response.header("Content-Type")) {
    webkit_uri_scheme_response_set_content_type(answer, std::string(*type).c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Computes the response of `request` on the blocking pool and finishes it on the main thread.
void answer_later(Host& host, WebKitURISchemeRequest* request, std::function<app_config::HttpResponse()> respond) {
  g_object_ref(request);
  host.app.runtime.blocking.submit([request, respond = std::move(respond)] {
    auto response = std::make_shared<app_config::HttpResponse>(respond());
    run_on_main([request, response] {
      finish(request, std::move(*response));
      g_object_unref(request);
    });
  });
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  const app_config::EmbeddedFrontend* frontend = host.config.frontend;
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  answer_later(host, request, [frontend, prefetch = host.config.prefetch, uri] {
    return app_config::handle_frontend_request(*frontend, uri, kAppOrigin, prefetch.get());
  });
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The path is the percent-encoded absolute file path; an address of another host names no file of ours.
  std::string path;
  if (std::string_view(uri).starts_with(std::string(kAssetOrigin) + "/")) {
    path = uri.substr(kAssetOrigin.size());
    path = path.substr(0, path.find_first_of("?#"));
  }
  std::string range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  }
  answer_later(host, request, [scope = host.config.asset_scope, path, range] {
    return app_config::serve_asset(scope, {.path = path, .range = range, .page_origin = kAppOrigin});
  });
}

}  // namespace

void register_schemes(WebKitWebContext* context, Host& host) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, &host, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kAppScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace sokara::shell::gtk
