// The asset protocol: files on disk shown by the page, limited to the application's own folders.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "app_config/http_response.h"

namespace sokara::app_config {

// The folders that the scope patterns name.
struct AssetFolders {
  std::filesystem::path app_data;        // $APPDATA
  std::filesystem::path app_local_data;  // $APPLOCALDATA
  std::filesystem::path resource;        // $RESOURCE
};

// The canonical folders below which files may be served, in the order of the scope patterns.
struct AssetScope {
  std::vector<std::filesystem::path> roots;
};

// Expands the scope patterns with the folders; a folder left empty allows nothing.
AssetScope make_asset_scope(const AssetFolders& folders);

// True when the file, with ".." and symbolic links resolved, lies below one of the roots.
bool in_asset_scope(const AssetScope& scope, const std::filesystem::path& file);

// One request of the asset protocol.
struct AssetRequest {
  std::string_view path;         // the URI's path: "/" then the percent-encoded absolute file path
  std::string_view range;        // the Range header's value; empty when absent
  std::string_view page_origin;  // sent as Access-Control-Allow-Origin
};

// 200 with the file, 206 for a satisfiable "bytes=" range (with Content-Range), 416 for one beyond the end;
// 403 outside the scope, 404 for a missing file, 500 when it cannot be read. Refusals carry no file content.
HttpResponse serve_asset(const AssetScope& scope, const AssetRequest& request);

}  // namespace sokara::app_config
