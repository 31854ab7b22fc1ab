/*
 * Reads a tokenizer.json with a Unigram model into a ready tokenizer, then turns texts into token
 * ids and pads lists of ids into a rectangular batch. Loading checks each section it uses and
 * refuses kinds it does not know, so that a file is not half applied. Encoding runs the normaliser
 * steps in file order, turns blanks into the replacement mark, cuts the text into words, lets the
 * model append their ids, and puts the marks around them. The settings and vocabulary are filled
 * in during loading; encoding and padding only read them.
 */
#include "embedding/tokenizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "core/base64.h"
#include "core/json.h"
#include "core/utf8.h"
#include "embedding/charsmap.h"
#include "embedding/pattern.h"
#include "embedding/unigram.h"

namespace sokara::embedding {

namespace {

// Nesting of a tokenizer.json: a few levels of objects and the vocabulary's pairs.
constexpr size_t kMaxTokenizerDepth = 32;

struct Replace {
  std::optional<Pattern> regex;  // absent: `literal` is replaced
  std::string literal;
  std::string content;
};

// The sides on which white space is removed; with neither set the step leaves the text as it is.
struct Strip {
  bool left = false;
  bool right = false;
};

using NormaliserStep = std::variant<PrecompiledCharsmap, Replace, Strip>;

// The values here hold when the file leaves the matching setting out.
struct Metaspace {
  std::string replacement = "\xE2\x96\x81";  // U+2581
  bool prepend = true;
  bool split = true;
};

Err refused(std::string_view what) {
  return Err::invalid_input(fmt::format("tokenizer.json không dùng được: {}", what));
}

// The member `key` of `object` as a text, or null when it is missing or of another kind.
const std::string* text_member(const Json& object, const char* key) { return json_text_member(object, key); }

// A missing or non-text type gives an empty string, which none of the readers accept as a known
// kind, so it ends in their refusal.
std::string type_of(const Json& object) {
  const std::string* type = object.is_object() ? text_member(object, "type") : nullptr;
  return type ? *type : std::string();
}

// Turns one JSON step into the variant that `normalise` dispatches on. An unknown type is an error
// and is not skipped, since dropping a step would change the ids without notice.
Result<NormaliserStep> read_normaliser_step(const Json& step) {
  const std::string type = type_of(step);
  if (type == "Precompiled") {
    const auto it = step.find("precompiled_charsmap");
    if (it == step.end() || it->is_null()) return NormaliserStep{PrecompiledCharsmap{}};
    if (!it->is_string()) return refused("precompiled_charsmap phải là chuỗi base64");
    auto blob = base64_decode(it->get_ref<const std::string&>());
    if (!blob) return refused(fmt::format("precompiled_charsmap không phải base64: {}", blob.error()));
    auto map = PrecompiledCharsmap::from_bytes(*blob);
    if (!map) return refused(map.error());
    return NormaliserStep{std::move(*map)};
  }
  if (type == "Replace") {
    const std::string* content = text_member(step, "content");
    const auto pattern = step.find("pattern");
    if (!content || pattern == step.end() || !pattern->is_object()) {
      return refused("bước Replace thiếu pattern hoặc content");
    }
    Replace replace{.regex = std::nullopt, .literal = {}, .content = *content};
    if (const std::string* regex = text_member(*pattern, "Regex")) {
      auto compiled = Pattern::compile(*regex);
      if (!compiled) return refused(compiled.error());
      replace.regex = std::move(*compiled);
    } else if (const std::string* literal = text_member(*pattern, "String")) {
      // The loop in `normalise` advances by the literal's length; with an empty one it would find
      // the same position for ever.
      if (literal->empty()) return refused("bước Replace có chuỗi cần thay rỗng");
      replace.literal = *literal;
    } else {
      return refused("pattern của bước Replace phải là Regex hoặc String");
    }
    return NormaliserStep{std::move(replace)};
  }
  if (type == "Strip") {
    Strip strip;
    // A missing flag counts as false; one that is present must be a boolean, so null is refused.
    for (auto [key, flag] : {std::pair{"strip_left", &strip.left}, std::pair{"strip_right", &strip.right}}) {
      const auto it = step.find(key);
      if (it != step.end() && !it->is_boolean())
        return refused(fmt::format("{} của bước Strip phải là true/false", key));
      *flag = it != step.end() && it->get<bool>();
    }
    return NormaliserStep{strip};
  }
  return refused(fmt::format("bộ chuẩn hoá \"{}\" chưa được hỗ trợ", type));
}

// Gives the steps in the order they must run. A missing or null normaliser gives an empty list,
// which leaves text unchanged, and a single step gives a list of one. A Sequence inside a Sequence
// is refused, because the step reader does not know that type.
Result<std::vector<NormaliserStep>> read_normaliser(const Json& doc) {
  std::vector<NormaliserStep> steps;
  const auto it = doc.find("normalizer");
  if (it == doc.end() || it->is_null()) return steps;
  if (type_of(*it) == "Sequence") {
    const auto list = it->find("normalizers");
    if (list == it->end() || !list->is_array()) return refused("bộ chuẩn hoá Sequence thiếu danh sách normalizers");
    for (const Json& step : *list) {
      auto read = read_normaliser_step(step);
      if (!read) return read.err();
      steps.push_back(std::move(*read));
    }
    return steps;
  }
  auto read = read_normaliser_step(*it);
  if (!read) return read.err();
  steps.push_back(std::move(*read));
  return steps;
}

Result<Metaspace> read_pre_tokenizer(const Json& doc) {
  const auto it = doc.find("pre_tokenizer");
  if (it == doc.end() || !it->is_object()) return refused("thiếu pre_tokenizer Metaspace");
  if (type_of(*it) != "Metaspace") return refused(fmt::format("pre_tokenizer \"{}\" chưa được hỗ trợ", type_of(*it)));
  Metaspace meta;
  if (const std::string* replacement = text_member(*it, "replacement")) {
    // The mark has to be one valid character, though it may take several bytes; `encode` therefore
    // measures it with `size()`.
    if (utf8_chars(*replacement).size() != 1 || !is_valid_utf8(*replacement)) {
      return refused("replacement của Metaspace phải là một ký tự");
    }
    meta.replacement = *replacement;
  }
  // The older `add_prefix_space` is looked at only when there is no textual `prepend_scheme`; when
  // both are present the scheme decides.
  if (const std::string* scheme = text_member(*it, "prepend_scheme")) {
    if (*scheme != "always" && *scheme != "first" && *scheme != "never") {
      return refused(fmt::format("prepend_scheme \"{}\" của Metaspace chưa được hỗ trợ", *scheme));
    }
    meta.prepend = *scheme != "never";  // one text is one section: "first" is "always" here
  } else if (const auto add = it->find("add_prefix_space"); add != it->end()) {
    if (!add->is_boolean()) return refused("add_prefix_space của Metaspace phải là true/false");
    meta.prepend = add->get<bool>();
  }
  if (const auto split = it->find("split"); split != it->end()) {
    if (!split->is_boolean()) return refused("split của Metaspace phải là true/false");
    meta.split = split->get<bool>();
  }
  return meta;
}

// Ids placed before and after the ids of the text; both lists may be empty.
struct Marks {
  std::vector<int32_t> before;
  std::vector<int32_t> after;
};

// Accepts ids from 0 to `vocabulary` - 1. The value is checked as 64 bits before it is narrowed,
// and callers rely on the range when they index the vocabulary with the result.
Result<int32_t> read_id(const Json& value, int32_t vocabulary) {
  if (!value.is_number_integer()) return refused("mã token phải là số nguyên");
  const auto id = value.get<int64_t>();
  if (id < 0 || id >= vocabulary) return refused(fmt::format("mã token {} nằm ngoài từ vựng", id));
  return static_cast<int32_t>(id);
}

// Reduces the three supported processors to the ids around a single text. A template of <s>, the
// sequence and </s>, with ids 0 and 2, gives `before` {0} and `after` {2}. A missing or null
// processor gives no marks.
Result<Marks> read_post_processor(const Json& doc, int32_t vocabulary) {
  Marks marks;
  const auto it = doc.find("post_processor");
  if (it == doc.end() || it->is_null()) return marks;
  const std::string type = type_of(*it);
  if (type == "RobertaProcessing" || type == "BertProcessing") {
    for (auto [key, target] : {std::pair{"cls", &marks.before}, std::pair{"sep", &marks.after}}) {
      const auto mark = it->find(key);
      if (mark == it->end() || !mark->is_array() || mark->size() != 2) {
        return refused(fmt::format("{} của {} phải là [token, mã]", key, type));
      }
      // Only the id of the pair is used; the token text beside it is not compared with the
      // vocabulary.
      auto id = read_id((*mark)[1], vocabulary);
      if (!id) return id.err();
      target->push_back(*id);
    }
    return marks;
  }
  if (type != "TemplateProcessing") return refused(fmt::format("post_processor \"{}\" chưa được hỗ trợ", type));
  const auto single = it->find("single");
  const auto specials = it->find("special_tokens");
  if (single == it->end() || !single->is_array() || specials == it->end() || !specials->is_object()) {
    return refused("TemplateProcessing thiếu single hoặc special_tokens");
  }
  // Splits the template in two: special tokens met before the sequence go to `before`, later ones
  // to `after`.
  bool seen_sequence = false;
  for (const Json& item : *single) {
    if (!item.is_object() || item.size() != 1) return refused("mục của mẫu single không đúng dạng");
    const std::string& kind = item.begin().key();
    const Json& body = item.begin().value();
    const auto type_id = body.is_object() ? body.find("type_id") : body.end();
    // `pad` fills the token types with zeros, so a template asking for another type could not be
    // honoured. A missing type_id is accepted.
    if (type_id != body.end() && !(type_id->is_number_integer() && type_id->get<int64_t>() == 0)) {
      return refused("mẫu single chỉ được dùng type_id 0");
    }
    if (kind == "Sequence") {
      if (seen_sequence) return refused("mẫu single có hai chuỗi");
      seen_sequence = true;
      continue;
    }
    if (kind != "SpecialToken") return refused(fmt::format("mục \"{}\" của mẫu single chưa được hỗ trợ", kind));
    const std::string* name = text_member(body, "id");
    const auto special = name ? specials->find(*name) : specials->end();
    const auto ids = special != specials->end() && special->is_object() ? special->find("ids") : specials->end();
    // The order of these tests matters: `ids` may be compared with the end of `special` only once
    // `special` is known to be an object that was found.
    if (!name || special == specials->end() || !special->is_object() || ids == special->end() || !ids->is_array()) {
      return refused(fmt::format("token đặc biệt \"{}\" không có trong special_tokens", name ? *name : ""));
    }
    // One special token may stand for several ids, which keep their order.
    for (const Json& id : *ids) {
      auto read = read_id(id, vocabulary);
      if (!read) return read.err();
      (seen_sequence ? marks.after : marks.before).push_back(*read);
    }
  }
  if (!seen_sequence) return refused("mẫu single không có chuỗi văn bản");
  return marks;
}

}  // namespace

// Everything a tokenizer needs after loading. `from_json` fills it completely before handing it
// over, so a tokenizer it returns has all its sections.
struct Tokenizer::Impl {
  std::vector<NormaliserStep> normaliser;
  Metaspace metaspace;
  UnigramModel model;
  Marks marks;
  int32_t pad_id = 0;

  Result<std::string> normalise(std::string_view text) const;
};

// Passes the text through the steps with two buffers: each step reads `current` and writes `next`,
// then they are swapped. An error from a regular expression ends the pass and the partial text is
// dropped.
Result<std::string> Tokenizer::Impl::normalise(std::string_view text) const {
  std::string current(text);
  std::string next;
  for (const NormaliserStep& step : normaliser) {
    next.clear();
    if (const auto* map = std::get_if<PrecompiledCharsmap>(&step)) {
      map->normalize(current, next);
    } else if (const auto* replace = std::get_if<Replace>(&step)) {
      if (replace->regex) {
        if (auto st = replace->regex->replace_all(current, replace->content, next); !st) return st.err();
      } else {
        size_t pos = 0;
        // Matches are taken from the left without overlap, and inserted content is not searched
        // again: replacing "aa" by "a" turns "aaa" into "aa".
        for (size_t at; (at = current.find(replace->literal, pos)) != std::string::npos;
             pos = at + replace->literal.size()) {
          next.append(current, pos, at - pos).append(replace->content);
        }
        next.append(current, pos);
      }
    } else {
      const auto& strip = std::get<Strip>(step);
      const std::string_view view = current;
      const size_t lead = unicode_space_length(view, 0);
      // Here the text holds something besides white space. For "  ab " `lead` is 2: stripping the
      // left gives "ab ", the right "  ab", both "ab". The end is worked out from where the
      // trimmed view lies inside `view`.
      if (lead < view.size()) {
        const std::string_view trimmed = trim_unicode_space(view);
        const size_t from = strip.left ? lead : 0;
        const size_t to =
            strip.right ? static_cast<size_t>(trimmed.data() - view.data()) + trimmed.size() : view.size();
        next.assign(view.substr(from, to - from));
      } else if (!strip.left && !strip.right) {
        next.assign(view);
      }
    }
    std::swap(current, next);
  }
  return current;
}

// The vocabulary is read first, because each id found later is checked against its size. The model
// is created last from the pieces, after the added tokens have been marked in them.
Result<Tokenizer> Tokenizer::from_json(std::string_view json_text) {
  Json doc;
  std::string error;
  if (!parse_json(json_text, doc, &error, {.max_depth = kMaxTokenizerDepth, .max_bytes = kMaxTokenizerBytes})) {
    return refused(error);
  }
  if (!doc.is_object()) return refused("nội dung phải là một đối tượng JSON");

  const auto model = doc.find("model");
  if (model == doc.end() || !model->is_object()) return refused("thiếu mô hình (model)");
  if (type_of(*model) != "Unigram") {
    return refused(fmt::format("mô hình \"{}\" chưa được hỗ trợ (chỉ Unigram)", type_of(*model)));
  }
  // Only a missing value or an explicit false passes; null is refused as well.
  if (const auto fallback = model->find("byte_fallback");
      fallback != model->end() && !(fallback->is_boolean() && !fallback->get<bool>())) {
    return refused("byte_fallback chưa được hỗ trợ");
  }
  const auto vocab = model->find("vocab");
  if (vocab == model->end() || !vocab->is_array() || vocab->empty()) return refused("từ vựng (vocab) thiếu hoặc rỗng");
  // A piece's position in this list is its id, so entries must keep the file's order and none may
  // be skipped.
  std::vector<UnigramModel::Piece> pieces;
  pieces.reserve(vocab->size());
  for (const Json& entry : *vocab) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number()) {
      return refused(fmt::format("mục {} của từ vựng phải là [chuỗi, điểm]", pieces.size()));
    }
    pieces.push_back({entry[0].get<std::string>(), entry[1].get<double>(), true});
  }
  // Ids are 32-bit, so the bound is capped at what they can hold.
  const auto vocabulary = static_cast<int32_t>(std::min<size_t>(pieces.size(), INT32_MAX));
  const auto unk = model->find("unk_id");
  if (unk == model->end() || unk->is_null()) return refused("mô hình Unigram thiếu unk_id");
  auto unk_id = read_id(*unk, vocabulary);
  if (!unk_id) return unk_id.err();

  // Added tokens (the marks) are never produced from text: a user who types "<s>" gets its characters.
  int32_t pad_id = -1;
  if (const auto added = doc.find("added_tokens"); added != doc.end() && added->is_array()) {
    for (const Json& token : *added) {
      const auto id = token.is_object() ? token.find("id") : token.end();
      if (id == token.end()) return refused("mục của added_tokens thiếu id");
      auto read = read_id(*id, vocabulary);
      if (!read) return read.err();
      // `read_id` has checked the range, so the index lies within `pieces`.
      pieces[*read].matchable = false;
      if (const std::string* content = text_member(token, "content"); content && *content == "<pad>") pad_id = *read;
    }
  }
  // An explicit padding id wins over an added token "<pad>": with 1 there and 3 here, 3 is used.
  if (const auto padding = doc.find("padding"); padding != doc.end() && padding->is_object()) {
    if (const auto id = padding->find("pad_id"); id != padding->end()) {
      auto read = read_id(*id, vocabulary);
      if (!read) return read.err();
      pad_id = *read;
    }
  }

  auto impl = std::make_shared<Impl>();
  auto normaliser = read_normaliser(doc);
  if (!normaliser) return normaliser.err();
  impl->normaliser = std::move(*normaliser);
  auto metaspace = read_pre_tokenizer(doc);
  if (!metaspace) return metaspace.err();
  impl->metaspace = std::move(*metaspace);
  auto marks = read_post_processor(doc, vocabulary);
  if (!marks) return marks.err();
  impl->marks = std::move(*marks);
  auto unigram = UnigramModel::create(std::move(pieces), *unk_id);
  if (!unigram) return refused(unigram.error());
  impl->model = std::move(*unigram);
  // Without either source the model's own "<pad>" piece is looked up, and a negative answer
  // becomes 0. The lookup needs the model to be in place already.
  impl->pad_id = pad_id >= 0 ? pad_id : std::max(0, impl->model.find("<pad>"));

  Tokenizer tokenizer;
  tokenizer.impl_ = std::move(impl);
  return tokenizer;
}

// Cuts the text to a byte limit before any work is done, so the cost of normalising stays bounded.
// "ab cd" becomes the words "▁ab" and "▁cd", which the model encodes separately when splitting is
// on.
Result<std::vector<int32_t>> Tokenizer::encode(std::string_view text, size_t max_tokens) const {
  const Impl& t = *impl_;
  auto normalised = t.normalise(utf8_prefix(text, kMaxTextBytes));
  if (!normalised) return normalised.err();

  // Metaspace: blanks become the replacement character, one leads the text, and each word starts at one.
  const std::string& mark = t.metaspace.replacement;
  std::string spaced;
  spaced.reserve(normalised->size() + normalised->size() / 4 + mark.size());
  if (t.metaspace.prepend && !normalised->empty() && !std::string_view(*normalised).starts_with(mark)) {
    spaced.append(mark);
  }
  // Going byte by byte is sound in UTF-8, where the bytes of a longer character never equal a
  // blank.
  for (char c : *normalised) {
    if (c == ' ') {
      spaced.append(mark);
    } else {
      spaced.push_back(c);
    }
  }

  const size_t marks = t.marks.before.size() + t.marks.after.size();
  // Room left for the text: 512 tokens with two marks leave 510. When the limit does not exceed
  // the marks, the subtraction would wrap around, so the room is 0 and the marks stand alone.
  const size_t room = max_tokens > marks ? max_tokens - marks : 0;
  std::vector<int32_t> ids(t.marks.before);
  const size_t first = ids.size();
  const std::string_view all = spaced;
  size_t start = 0;
  // Stops as soon as the room is filled, so the rest of a long text is not encoded for nothing.
  while (start < all.size() && ids.size() - first < room) {
    size_t end = all.size();
    if (t.metaspace.split) {
      // The search starts behind a mark at `start`; otherwise it would find that same mark and the
      // word would be empty for ever. In "▁ab▁cd", with a mark of three bytes, the first search
      // starts at 3 and finds 5, so the words are bytes 0 to 5 and 5 to 10.
      const size_t next = all.find(mark, start + (all.substr(start).starts_with(mark) ? mark.size() : 0));
      if (next != std::string_view::npos) end = next;
    }
    t.model.encode(all.substr(start, end - start), ids);
    start = end;
  }
  // The last word may have overshot the room. Cutting before the closing marks are added keeps
  // them in a shortened text.
  if (ids.size() - first > room) ids.resize(first + room);
  ids.insert(ids.end(), t.marks.after.begin(), t.marks.after.end());
  return ids;
}

// Lays the rows out one after another, each filled up on the right to the longest. Rows {5,6,7}
// and {8} give 2 x 3 cells: ids 5 6 7 8 pad pad, mask 1 1 1 1 0 0. The mask, not the padding id,
// tells `pool_row` which cells count.
TokenBatch Tokenizer::pad(const std::vector<std::vector<int32_t>>& rows) const {
  TokenBatch batch;
  batch.rows = rows.size();
  for (const auto& row : rows) batch.columns = std::max(batch.columns, row.size());
  const size_t cells = batch.rows * batch.columns;
  // All cells start as padding with mask 0; the loop below overwrites only those that hold a
  // token.
  batch.input_ids.assign(cells, impl_->pad_id);
  batch.attention_mask.assign(cells, 0);
  batch.token_type_ids.assign(cells, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    int64_t* ids = batch.input_ids.data() + r * batch.columns;
    int64_t* mask = batch.attention_mask.data() + r * batch.columns;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      ids[c] = rows[r][c];
      mask[c] = 1;
    }
  }
  return batch;
}

int32_t Tokenizer::vocabulary_size() const { return impl_->model.size(); }
int32_t Tokenizer::pad_id() const { return impl_->pad_id; }

}  // namespace sokara::embedding
