#include "assistant/document_import.h"

#include <chrono>
#include <mutex>
#include <system_error>

#include "assistant/answer_records.h"
#include "assistant/backend_client.h"
#include "assistant/document_files.h"
#include "assistant/indexing.h"
#include "assistant/ocr_gateway.h"
#include "assistant/retrieval.h"
#include "assistant/workspace.h"
#include "core/fs.h"
#include "core/task_pool.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "documents/text_extraction.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// The text and summary of the way the import took to the text, before the OCR tools' state is added.
struct ImportedText {
  std::optional<std::string> text;  // absent when no text was extracted
  Json summary;
};

Json failed_summary(std::string source, const std::string& error, const char* warning) {
  return Json{
      {"chunk_count", 0}, {"error", error}, {"indexed", false}, {"source", std::move(source)}, {"warning", warning}};
}

// Whether local OCR can run, asked of the programs at most once a minute for the same search path: the probes start
// two programs, which would otherwise cost every import of a batch more than its own work.
Json ocr_tools_status(const documents::OcrSettings& settings) {
  static std::mutex mu;
  static std::optional<std::string> key;
  static Json status;
  static std::chrono::steady_clock::time_point asked{};
  const std::string wanted = settings.search_path.value_or(std::string("\0PATH", 5));
  std::lock_guard lock(mu);
  const auto now = std::chrono::steady_clock::now();
  if (!key || *key != wanted || now - asked > std::chrono::minutes(1)) {
    status = documents::ocr_toolchain_status(settings);
    key = wanted;
    asked = now;
  }
  return status;
}

// How the text was read, as the import's message says it to the user.
std::string way_read(std::string_view source) {
  if (source == "ocr_gateway") return "nhận dạng chữ trên máy chủ";
  if (source == "local_fallback") return "đọc trên máy sau khi máy chủ nhận dạng chữ lỗi";
  return "đọc trên máy";
}

// What of a document leaves the machine under a privacy mode, as the ask sends its passages: under "strict_local"
// neither its name, nor its path, nor its text; under "private_mask" (the default) its name and text with long digit
// runs masked and never its path; under any other mode ("cloud") all of them as they are.
struct SentOfDocument {
  Json title;
  Json local_path;
  std::optional<std::string> text;  // when the text is sent at all
  std::string ocr_file_name;        // the name the OCR gateway is given with the content
};

SentOfDocument sent_of_document(const std::optional<std::string>& privacy_mode, const std::string& title,
                                const fs::path& stored, const std::string& file_name,
                                const std::optional<std::string>& text) {
  const std::string mode = privacy_mode.value_or(kDefaultPrivacyMode);
  // The stored copy's name is the document id and its extension: it says nothing of the user's file.
  const std::string stored_name = stored.filename().string();
  if (mode == "strict_local") return {nullptr, nullptr, std::nullopt, stored_name};
  if (mode == "private_mask") {
    std::optional<std::string> masked;
    if (text) masked = mask_long_digits(*text);
    return {mask_long_digits(title), nullptr, std::move(masked), stored_name};
  }
  return {title, stored.string(), text, file_name};
}

bool non_empty_text(const Json& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_string() && !it->get<std::string>().empty();
}

}  // namespace

Result<std::string> new_document_id(const Clock& clock) {
  auto uuid = random_uuid();
  if (!uuid) return uuid.err();
  const auto at = std::chrono::floor<std::chrono::seconds>(clock.now());
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss time{at - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u_%02d%02d%02d", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                int(time.seconds().count()));
  return "doc_" + std::string(stamp) + "_" + uuid->substr(0, 8);
}

Result<documents::DocumentExtract> extract_in_background(const AssistantEnv& env, const fs::path& path,
                                                         const std::string& extension) {
  return run_blocking(env.runtime, [&] {
    // Only a regular file is read: a FIFO or device put in its place would hold the thread for ever.
    if (!is_regular_file_at(path))
      return Result<documents::DocumentExtract>(Err::invalid_input(kNotRegularFileText + path.string()));
    return documents::extract_document_text(path, extension, env.ocr);
  });
}

Result<records::ApiReply<RagImportedDocument>> import_local_document(const AssistantEnv& env,
                                                                     const RagImportDocumentParams& params) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const RagWorkspace ws = rag_workspace(env.data_dir);
  for (const fs::path& folder : {ws.files_dir, ws.extracted_dir}) {
    if (auto made = create_private_folders(folder); !made) return made.err();
  }
  const fs::path source(std::string(trim_unicode_space(params.source_path)));
  // Only what the user gave: a page cannot name any other file the user may read.
  if (!env.open_choices || !env.open_choices->contains(source)) {
    return Err::invalid_input("Không nhập được " + source.string() + ": " + kNotChosenText);
  }
  // The source is judged before it is opened, then opened once; the copy is made from that descriptor, and only a
  // regular file is taken in.
  auto file = run_blocking(env.runtime, [&] {
    return RegularFile::open(source,
                             [&](const FileFacts& facts) { return check_import_source(facts, source, env.data_dir); });
  });
  if (!file) {
    // Refused by its kind or by the judge, it says why; anything else that cannot be opened does not exist for us.
    if (file.kind() == ErrorKind::InvalidInput) return file.err();
    return Err::not_found("File không tồn tại");
  }

  const std::string extension = file_extension(source).value_or("bin");
  const std::optional<std::string> mime_type = mime_type_of(extension);
  auto document_id = new_document_id(env.clock);
  if (!document_id) return document_id.err();
  const fs::path stored = ws.files_dir / (*document_id + "." + extension);
  if (auto st = run_blocking(env.runtime, [&] { return file->copy_to(stored); }); !st) return st.err();

  std::string title = file_stem_text(source);
  if (title.empty()) title = "document";
  std::string file_name = file_name_text(source);
  if (file_name.empty()) file_name = "document";

  auto indexed = [&](const documents::DocumentExtract& extract) -> Result<ImportedText> {
    auto done = index_local_document(env, *document_id, title, stored, extract, mime_type);
    if (!done) return done.err();
    return ImportedText{std::move(done->text), std::move(done->summary)};
  };
  Result<ImportedText> got = Err::failed("");
  if (!params.force_local_extract.value_or(false) && is_image_ext(extension)) {
    const std::string ocr_name = sent_of_document(params.privacy_mode, title, stored, file_name, {}).ocr_file_name;
    auto ocr = ocr_gateway_job(env, stored, ocr_name, mime_type, params.ocr_provider);
    if (ocr) {
      got = indexed(*ocr);
      if (got) got->summary["source"] = "ocr_gateway";
    } else {
      emit_ocr_progress(env,
                        {.message = "Máy chủ nhận dạng chữ (OCR) lỗi — chuyển sang đọc ngay trên máy: " + ocr.error(),
                         .stage = "fallback"});
      auto local = extract_in_background(env, stored, extension);
      if (local) {
        got = indexed(*local);
        if (got) {
          got->summary["source"] = "local_fallback";
          got->summary["ocr_gateway_error"] = ocr.error();
        }
      } else {
        Json summary =
            failed_summary("failed", local.error(),
                           "Máy chủ nhận dạng chữ và cách đọc trên máy đều thất bại. File vẫn được lưu để xem.");
        summary["ocr_gateway_error"] = ocr.error();
        got = ImportedText{std::nullopt, std::move(summary)};
      }
    }
  } else {
    auto local = extract_in_background(env, stored, extension);
    if (local) {
      got = indexed(*local);
      if (got) got->summary["source"] = "local_extract";
    } else {
      got = ImportedText{std::nullopt, failed_summary("local_extract", local.error(),
                                                      "Không đọc được chữ trong file — file vẫn được lưu trên máy.")};
    }
  }
  if (!got) return got.err();
  Json& meta = got->summary;
  meta["ocr_toolchain"] = ocr_tools_status(env.ocr);

  const bool is_indexed = meta.value("indexed", Json(false)) == Json(true);
  const Json count = meta.value("chunk_count", Json(0));
  const uint64_t chunk_count = count.is_number_unsigned() ? count.get<uint64_t>() : 0;
  const Json source_value = meta.value("source", Json(""));
  const std::string source_name = source_value.is_string() ? source_value.get<std::string>() : "";

  const bool private_rag = params.index_private_rag.value_or(false);
  const bool session_given = params.session_id && !trim_unicode_space(*params.session_id).empty();
  const SentOfDocument sent = sent_of_document(params.privacy_mode, title, stored, file_name,
                                               private_rag ? got->text : std::optional<std::string>());
  const Json registration{{"doc_id", *document_id},
                          {"index_private_rag", private_rag},
                          {"local_path", sent.local_path},
                          {"mime_type", mime_type ? Json(*mime_type) : Json(nullptr)},
                          {"session_id", session_given ? Json(*params.session_id) : Json(nullptr)},
                          {"text", sent.text ? Json(*sent.text) : Json(nullptr)},
                          {"title", sent.title}};
  auto registered = rag_http_json(env.backend, "POST", "/rag/documents/local/register", registration);
  if (!registered) {
    return records::api_ok_record(
        records::read_relayed<RagImportedDocument>(
            Json{{"doc_id", *document_id},
                 {"error", registered.error()},
                 {"extract_meta", meta},
                 {"local_path", stored.string()},
                 {"registered", false},
                 {"session_id", params.session_id ? Json(*params.session_id) : Json(nullptr)},
                 {"title", title}}),
        is_indexed ? "Đã lập chỉ mục trên máy; chưa đăng ký được với máy chủ dịch vụ (có thể do không có mạng)."
                   : "Đã lưu file trên máy; chưa lập chỉ mục và chưa đăng ký với máy chủ dịch vụ.");
  }
  // A reply that is not an object (null, an array, a text) counts as an empty one.
  Json data = registered->is_object() ? std::move(*registered) : Json::object();
  if (!non_empty_text(data, "doc_id")) data["doc_id"] = *document_id;
  if (!non_empty_text(data, "title")) data["title"] = title;
  if (!non_empty_text(data, "local_path")) data["local_path"] = stored.string();
  data["extract_meta"] = meta;
  return records::api_ok_record(
      records::read_relayed<RagImportedDocument>(data),
      is_indexed
          ? "Đã đọc nội dung (" + way_read(source_name) + ") và lập chỉ mục " + std::to_string(chunk_count) + " đoạn"
          : "Đã lưu file trên máy; chưa đủ chữ để lập chỉ mục (" + way_read(source_name) + ").");
}

}  // namespace sokara::assistant
