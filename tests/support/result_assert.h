// ASSERT_OK / EXPECT_OK: a test's check that a Result<T> or a Status succeeded, whose failure prints the
// expression, the error's kind and its text ("read(db) failed [Database]: database is locked"), so a failed run
// says why without a rerun. Further context streams on as for any assertion: ASSERT_OK(r) << so_hd;
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/result.h"

namespace sokara::testing {

inline std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Failed:
      return "Failed";
    case ErrorKind::InvalidInput:
      return "InvalidInput";
    case ErrorKind::NotFound:
      return "NotFound";
    case ErrorKind::Locked:
      return "Locked";
    case ErrorKind::Database:
      return "Database";
    case ErrorKind::OutsideService:
      return "OutsideService";
    case ErrorKind::SessionExpired:
      return "SessionExpired";
    case ErrorKind::RateLimited:
      return "RateLimited";
    case ErrorKind::Cancelled:
      return "Cancelled";
    case ErrorKind::AlreadyExists:
      return "AlreadyExists";
  }
  return "unknown kind";
}

// The check behind the macros, for anything that says ok() and gives its failure as an Err (Result, Status):
// success, or the failure's kind and text.
template <class R>
::testing::AssertionResult result_is_ok(const char* expression, const R& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  const Err failure = result.err();
  return ::testing::AssertionFailure() << expression << " failed [" << error_kind_name(failure.kind)
                                       << "]: " << failure.text;
}

}  // namespace sokara::testing

// Variadic, so that an expression with a comma in template arguments needs no parentheses of its own.
#define SOKARA_RESULT_OK_(on_failure, ...) \
  GTEST_ASSERT_(::sokara::testing::result_is_ok(#__VA_ARGS__, (__VA_ARGS__)), on_failure)
#define ASSERT_OK(...) SOKARA_RESULT_OK_(GTEST_FATAL_FAILURE_, __VA_ARGS__)
#define EXPECT_OK(...) SOKARA_RESULT_OK_(GTEST_NONFATAL_FAILURE_, __VA_ARGS__)
