// Errors as values at module edges: a value or the Vietnamese (or system) text that explains the failure.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sokara {

// Marks a failure text when building a Result; `Err{"..."}` converts to any Result<T>.
struct Err {
  std::string text;
};

// Holds either a T or an error text. Accessing the wrong side is a programming error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e.text)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, std::string> v_;
};

// Success or an error text.
class Status {
 public:
  Status() = default;
  Status(Err e) : error_(std::move(e.text)), failed_(true) {}
  static Status Ok() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace sokara
