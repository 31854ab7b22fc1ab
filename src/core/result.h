// Errors as values at module edges: a value, or the text that explains the failure (Vietnamese, or the system's own
// text) together with its kind, which code uses to tell failures apart without reading the text.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sokara {

// What kind of failure an error is. The text stays what the user reads; the kind is for code that must act on
// a failure (log in again, wait, answer "not found"), so no caller ever searches an error's text.
enum class ErrorKind : std::uint8_t {
  Failed,          // nothing finer is known: the text alone explains it
  InvalidInput,    // an argument, file or value given from outside cannot be used
  NotFound,        // the record asked for does not exist
  Locked,          // a closed period, or another run holding what this needs
  Database,        // the local database failed
  OutsideService,  // a service outside the machine failed or answered unusably
  SessionExpired,  // an outside service's login no longer holds
  RateLimited,     // an outside service asks to slow down
  Cancelled,       // the work was stopped: its caller went away, the user asked, or the program is closing
  AlreadyExists,   // what was to be made exists already and is not to be replaced
};

// The stable code of a kind, as the front end reads it beside a rejection's text ("invalid_input", "not_found",
// ...); empty for Failed, whose rejection carries no code.
constexpr const char* error_kind_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Failed:
      return "";
    case ErrorKind::InvalidInput:
      return "invalid_input";
    case ErrorKind::NotFound:
      return "not_found";
    case ErrorKind::Locked:
      return "locked";
    case ErrorKind::Database:
      return "database";
    case ErrorKind::OutsideService:
      return "outside_service";
    case ErrorKind::SessionExpired:
      return "session_expired";
    case ErrorKind::RateLimited:
      return "rate_limited";
    case ErrorKind::Cancelled:
      return "cancelled";
    case ErrorKind::AlreadyExists:
      return "already_exists";
  }
  return "";
}

// Whether `kind` is one of the kinds above (their values run from 0 without a gap). Like error_kind_code, its switch
// names every kind, so a kind added to the enum is added here, and the front end's list of codes, generated from
// the kinds this answers for, learns it.
constexpr bool is_error_kind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Failed:
    case ErrorKind::InvalidInput:
    case ErrorKind::NotFound:
    case ErrorKind::Locked:
    case ErrorKind::Database:
    case ErrorKind::OutsideService:
    case ErrorKind::SessionExpired:
    case ErrorKind::RateLimited:
    case ErrorKind::Cancelled:
    case ErrorKind::AlreadyExists:
      return true;
  }
  return false;
}

// A failure: its text and kind, made by the factory of its kind (`Err::not_found("...")`); `Err::failed` only where
// nothing finer is known; `Err::of(kind, text)` where the kind is another failure's, passed on under a new text.
// There is no other way to make one: no constructor takes a text alone, and none makes an empty failure. Converts
// to any Result<T> and to Status.
struct Err {
  std::string text;
  ErrorKind kind;

  static Err failed(std::string text) { return {std::move(text), ErrorKind::Failed}; }
  static Err invalid_input(std::string text) { return {std::move(text), ErrorKind::InvalidInput}; }
  static Err not_found(std::string text) { return {std::move(text), ErrorKind::NotFound}; }
  static Err locked(std::string text) { return {std::move(text), ErrorKind::Locked}; }
  static Err database(std::string text) { return {std::move(text), ErrorKind::Database}; }
  static Err outside_service(std::string text) { return {std::move(text), ErrorKind::OutsideService}; }
  static Err session_expired(std::string text) { return {std::move(text), ErrorKind::SessionExpired}; }
  static Err rate_limited(std::string text) { return {std::move(text), ErrorKind::RateLimited}; }
  static Err cancelled(std::string text) { return {std::move(text), ErrorKind::Cancelled}; }
  static Err already_exists(std::string text) { return {std::move(text), ErrorKind::AlreadyExists}; }
  static Err of(ErrorKind kind, std::string text) { return {std::move(text), kind}; }

 private:
  friend class Status;
  Err() : kind(ErrorKind::Failed) {}
  Err(std::string text_, ErrorKind kind_) : text(std::move(text_)), kind(kind_) {}
};

// Holds either a T or an error. Accessing the wrong side is a programming error. A caller passes a failure on
// with its kind by `return r.err();`.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e)) {}
  // The result of a payload derived from T (a typed reply envelope) passes on as a result of T.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_base_of_v<T, U>) Result(Result<U> other)
      : v_(other ? std::variant<T, Err>(std::in_place_index<0>, std::move(*other))
                 : std::variant<T, Err>(std::in_place_index<1>, std::move(other).err())) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  ErrorKind kind() const { return std::get<1>(v_).kind; }
  const Err& err() const& { return std::get<1>(v_); }
  Err err() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Err> v_;
};

// Success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Err e) : error_(std::move(e)), failed_(true) {}
  static Status Ok() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.text; }
  ErrorKind kind() const { return error_.kind; }
  const Err& err() const& { return error_; }
  Err err() && { return std::move(error_); }

 private:
  Err error_;  // unused on success, and made without a text: most calls succeed
  bool failed_ = false;
};

}  // namespace sokara
