// The network diagnostics of the shell: whether the machine reaches the internet, and the application notices
// published by the service backend.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app_meta/records.h"
#include "core/install_settings.h"
#include "core/result.h"
#include "records/fields.h"

namespace sokara {

inline constexpr std::chrono::milliseconds kInternetProbeTimeout = std::chrono::seconds(6);
inline constexpr std::chrono::milliseconds kNoticeTimeout = std::chrono::seconds(10);

// Probes the portal address, then the public one, each with one GET (redirects followed) bounded by
// `probe_timeout`; the first final status in 200..399 answers online with that probe's address. Fails only when the
// HTTP client cannot be set up.
Result<records::ApiReply<InternetCheck>> kiem_tra_internet(
    const InstallSettings& settings, std::chrono::milliseconds probe_timeout = kInternetProbeTimeout);

// Fetches one page of notices from the service backend. Page 0 or none means 1; size none means 10, 0 means 1 and
// is capped at 50. Every failure of the backend is a success reply with empty `items` and a `warning`; fails only
// when the HTTP client cannot be set up.
Result<records::ApiReply<NoticePage>> lay_thong_bao_app(const InstallSettings& settings, std::optional<uint32_t> page,
                                                        std::optional<uint32_t> size,
                                                        std::chrono::milliseconds timeout = kNoticeTimeout);

}  // namespace sokara
