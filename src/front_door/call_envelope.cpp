#include "front_door/call_envelope.h"

#include <algorithm>
#include <string>
#include <vector>

#include "records/reader.h"
#include "records/schema.h"

namespace sokara::front_door {

namespace {

// Beyond this a JavaScript number no longer holds every integer, so the page could not match the reply.
constexpr int64_t kMaxExactId = int64_t{1} << 53;

std::optional<int64_t> read_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  int64_t id = 0;
  if (it->is_number_unsigned() || it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(kMaxExactId)) return std::nullopt;
    id = it->get<int64_t>();
  } else if (it->is_number_float()) {
    double d = it->get<double>();
    if (!(d >= 1 && d <= static_cast<double>(kMaxExactId)) || d != static_cast<double>(static_cast<int64_t>(d))) {
      return std::nullopt;
    }
    id = static_cast<int64_t>(d);
  } else {
    return std::nullopt;
  }
  if (id < 1 || id > kMaxExactId) return std::nullopt;
  return id;
}

// The texts of one envelope that are certainly longer than their declared arguments allow, found by walking its
// written form once, parsing nothing: each text's place and the argument and refusal it belongs to. A form the walk
// does not follow (invalid JSON, an escaped key) ends the walk with what it found; the parser judges the rest.
class OversizedTexts {
 public:
  struct Found {
    size_t begin;  // the opening quote
    size_t end;    // past the closing quote
    std::string arg;
    std::string detail;
  };

  OversizedTexts(std::string_view text, const ArgumentsOf& arguments) : t_(text), arguments_(arguments) {}

  std::vector<Found> find() {
    std::string_view cmd;
    size_t args_at = std::string_view::npos;
    members([&](std::string_view key) {
      if (key == "cmd" && at('"')) {
        const size_t close = string_end(p_);
        if (close == npos) return false;
        cmd = t_.substr(p_ + 1, close - p_ - 1);
      } else if (key == "args") {
        args_at = p_;
      }
      return skip_value();
    });
    if (cmd.empty() || args_at == npos) return {};
    const std::vector<ArgShape>* shapes = arguments_(cmd);
    if (!shapes) return {};
    p_ = args_at;
    members([&](std::string_view key) {
      for (const ArgShape& shape : *shapes) {
        if (shape.key == key) return walk(shape.type, std::string(key), {});
      }
      return skip_value();
    });
    return std::move(found_);
  }

 private:
  static constexpr size_t npos = std::string_view::npos;

  bool at(char c) const { return p_ < t_.size() && t_[p_] == c; }
  void blanks() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  // The closing quote of the text whose opening quote is at `open`, or npos.
  size_t string_end(size_t open) const {
    for (size_t q = t_.find('"', open + 1); q != npos; q = t_.find('"', q + 1)) {
      size_t run = 0;
      while (t_[q - 1 - run] == '\\') ++run;
      if (run % 2 == 0) return q;
    }
    return npos;
  }

  // Each member of the object at p_, its key handed to `member` with p_ at its value; `member` leaves p_ past it.
  template <class Member>
  bool members(Member member) {
    blanks();
    if (!at('{')) return false;
    ++p_;
    for (;;) {
      blanks();
      if (at('}')) {
        ++p_;
        return true;
      }
      if (!at('"')) return false;
      const size_t close = string_end(p_);
      if (close == npos) return false;
      const std::string_view key = t_.substr(p_ + 1, close - p_ - 1);
      p_ = close + 1;
      blanks();
      if (!at(':')) return false;
      ++p_;
      blanks();
      if (!member(key)) return false;
      blanks();
      if (at(',')) {
        ++p_;
      } else if (!at('}')) {
        return false;
      }
    }
  }

  // Past the value at p_, whatever it is.
  bool skip_value() {
    blanks();
    if (at('"')) {
      const size_t close = string_end(p_);
      if (close == npos) return false;
      p_ = close + 1;
      return true;
    }
    if (at('{') || at('[')) {
      int depth = 0;
      while (p_ < t_.size()) {
        const char c = t_[p_];
        if (c == '"') {
          const size_t close = string_end(p_);
          if (close == npos) return false;
          p_ = close + 1;
          continue;
        }
        ++p_;
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return true;
      }
      return false;
    }
    while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '}' && t_[p_] != ']' && t_[p_] != ' ' && t_[p_] != '\n' &&
           t_[p_] != '\t' && t_[p_] != '\r') {
      ++p_;
    }
    return true;
  }

  // Past the value at p_, read as `type` of the argument `arg` (the field `key` of a record, empty at the top).
  bool walk(const records::TypeShape& type, const std::string& arg, const std::string& key, int depth = 0) {
    using records::Kind;
    blanks();
    if (depth > 64) return false;
    switch (type.kind) {
      case Kind::Text:
      case Kind::DateText:
      case Kind::DateTime: {
        if (!at('"')) return skip_value();
        const size_t close = string_end(p_);
        if (close == npos) return false;
        const size_t max_chars = type.max_chars != 0 ? type.max_chars : records::kDescriptionChars;
        if (close - p_ - 1 > 12 * max_chars) {
          found_.push_back({p_, close + 1, arg, records::too_long_text(max_chars, key)});
        }
        p_ = close + 1;
        return true;
      }
      case Kind::List: {
        if (!at('[')) return skip_value();
        ++p_;
        for (;;) {
          blanks();
          if (at(']')) {
            ++p_;
            return true;
          }
          if (!walk(*type.element, arg, key, depth + 1)) return false;
          blanks();
          if (at(',')) {
            ++p_;
          } else if (!at(']')) {
            return false;
          }
        }
      }
      case Kind::Record: {
        if (!at('{')) return skip_value();
        return members([&](std::string_view name) {
          for (const records::FieldShape& field : type.record->fields) {
            const bool named = field.key == name || std::ranges::find(field.other_keys, name) != field.other_keys.end();
            if (named) return walk(field.type, arg, field.key, depth + 1);
          }
          return skip_value();
        });
      }
      default:
        return skip_value();
    }
  }

  std::string_view t_;
  const ArgumentsOf& arguments_;
  size_t p_ = 0;
  std::vector<Found> found_;
};

CallEnvelope malformed(const char* text) {
  CallEnvelope call;
  call.error = text;
  return call;
}

}  // namespace

CallEnvelope read_call_envelope(std::string_view text, const ArgumentsOf& arguments) {
  // A text far longer than its argument allows is left out before anything is parsed: an empty text stands in.
  std::vector<OversizedTexts::Found> oversized;
  std::string shortened;
  if (arguments && text.size() >= kLookOverBytes && text.size() <= kMaxEnvelopeBytes) {
    oversized = OversizedTexts(text, arguments).find();
    if (!oversized.empty()) {
      size_t copied = 0;
      for (const auto& found : oversized) {
        shortened.append(text.substr(copied, found.begin - copied));
        shortened += "\"\"";
        copied = found.end;
      }
      shortened.append(text.substr(copied));
      text = shortened;
    }
  }
  Json parsed;
  JsonFault fault = JsonFault::none;
  std::vector<std::string> repeated;
  if (!parse_json(text, parsed, nullptr,
                  {.max_depth = kMaxEnvelopeDepth,
                   .max_bytes = kMaxEnvelopeBytes,
                   .fault = &fault,
                   .repeated_key_path = &repeated})) {
    if (fault == JsonFault::too_large) return malformed(kEnvelopeTooLargeText);
    if (fault == JsonFault::too_deep) return malformed(kEnvelopeTooDeepText);
    return malformed(kNotAnEnvelopeText);
  }
  if (!parsed.is_object()) return malformed(kNotAnEnvelopeText);
  // {"cmd": "a", "cmd": "b"}: which call was meant cannot be told.
  if (repeated.size() == 1) return malformed(kNotAnEnvelopeText);

  CallEnvelope call;
  call.id = read_id(parsed);
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    call.error = kMissingCommandText;
    return call;
  }
  call.cmd = std::move(cmd->get_ref<std::string&>());
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) call.args = std::move(*args);
  if (repeated.size() >= 2 && repeated[0] == "args" && call.args.is_object()) {
    call.repeated_arg = repeated[1];
    call.repeated_member = repeated.back();
  }
  for (auto& found : oversized) call.oversized_args.try_emplace(std::move(found.arg), std::move(found.detail));
  return call;
}

}  // namespace sokara::front_door
