#include "assistant/local_documents.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assistant/document_files.h"
#include "assistant/document_import.h"
#include "assistant/document_outputs.h"
#include "assistant/indexing.h"
#include "assistant/retrieval.h"
#include "assistant/stored_vectors.h"
#include "assistant/vector_file.h"
#include "assistant_env_fixture.h"
#include "support/case_name.h"
#include "support/result_assert.h"
#include "support/xlsx_inspector.h"

namespace sokara::assistant {
namespace {

namespace fs = std::filesystem;
using testing::AssistantFixture;
using testing::FixedEmbedder;
using testing::reply_of;

constexpr const char* kRegister = "/api/v1/rag/documents/local/register";
// The message of an import whose text was indexed while its registration failed. A file that could
// not be read gets a different message, so comparing with this one checks the indexing as well.
constexpr const char* kOfflineText =
    "Đã lập chỉ mục trên máy; chưa đăng ký được với máy chủ dịch vụ (có thể do không có mạng).";

// A text of `n` characters, each a two-byte Vietnamese letter, with a space every tenth.
std::string vietnamese_text(size_t n) {
  // The spaces fall at positions 9, 19, 29 and so on, which leaves words of nine letters; a cut at
  // a multiple of ten therefore starts on a whole word.
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i % 10 == 9) ? " " : "ế";
  return out;
}

class LocalDocuments : public AssistantFixture {
 protected:
  // Writes in binary mode so the bytes land unchanged. A name used twice in a test overwrites the
  // earlier source file, while copies already imported stay as they are.
  fs::path source(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / "in" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The environment with the backend unreachable: nothing listens on the address.
  AssistantEnv offline() {
    // env() gives a copy, so only this environment loses its backend. One test can mix offline()
    // and env() and still work on the same workspace.
    AssistantEnv e = env();
    e.backend.base_url = "http://127.0.0.1:1";
    return e;
  }
  // Imports `path` as the user picked it in the open dialog.
  Result<records::ApiReply<RagImportedDocument>> import(const AssistantEnv& e, const fs::path& path,
                                                        bool private_rag = false,
                                                        std::optional<std::string> session = std::nullopt) {
    // An import of a path outside this set is refused before anything is stored. The set is shared
    // and grows with each call, so paths imported earlier in a test remain chosen.
    chosen->add(path);
    AssistantEnv picked = e;
    picked.open_choices = chosen;
    RagImportDocumentParams params;
    // The blanks around the path must be trimmed before it is compared with the chosen ones and
    // opened; the refusals expected below quote the path without them.
    params.source_path = "  " + path.string() + " ";
    params.index_private_rag = private_rag;
    params.session_id = std::move(session);
    return import_local_document(picked, params);
  }
  std::shared_ptr<ChosenPaths> chosen = std::make_shared<ChosenPaths>();
  // Opens the index database by its path over a separate connection, so it sees committed rows of
  // the file that is there now, not what a pooled connection may still hold. Values are read as
  // text, which is why counts are compared with strings such as "2".
  std::vector<std::string> column(const std::string& sql) {
    auto conn = db::Connection::open(ws().docs_index_db.string());
    auto stmt = conn->prepare(sql);
    std::vector<std::string> out;
    while (*stmt->step()) out.push_back(stmt->column_text(0));
    return out;
  }
};

TEST_F(LocalDocuments, AnOfflineImportOfATextIsIndexedLocallyInTwoChunks) {
  auto reply = import(offline(), source("ghi chú.txt", vietnamese_text(1000)));
  ASSERT_OK(reply);
  ASSERT_TRUE(reply->success);
  EXPECT_EQ(reply->message, kOfflineText);
  const OrderedJson& data = reply->data;
  const std::string id = data["doc_id"];
  // The middle of the id is the test clock's time, 2025-03-04 05:00:00. Eight more characters
  // follow, 28 in all, and since they are not predictable the tests take the id from the reply.
  EXPECT_TRUE(id.starts_with("doc_20250304_050000_")) << id;
  EXPECT_EQ(id.size(), std::string("doc_20250304_050000_").size() + 8);
  EXPECT_EQ(data["registered"], false);
  EXPECT_TRUE(std::string(data["error"]).starts_with("Không kết nối được RAG backend")) << data["error"];
  EXPECT_EQ(data["title"], "ghi chú");
  EXPECT_EQ(data["extract_meta"]["source"], "local_extract");
  // Windows are 900 characters long and start 780 apart: 1000 characters give 0 to 900 and 780 to
  // 1000, two chunks.
  EXPECT_EQ(data["extract_meta"]["chunk_count"], 2);
  EXPECT_TRUE(data["extract_meta"].contains("ocr_toolchain"));
  EXPECT_TRUE(fs::exists(ws().files_dir / (id + ".txt")));
  EXPECT_TRUE(fs::exists(ws().extracted_dir / (id + ".md")));
  EXPECT_EQ(column("SELECT chunk_id FROM chunks ORDER BY chunk_id"),
            (std::vector<std::string>{id + "-c0", id + "-c1"}));
  // Nine letters in double quotes are one phrase for the full-text search. Both chunks must be
  // found, which shows that the search table was filled along with the chunks table.
  EXPECT_EQ(column("SELECT count(*) FROM chunk_search WHERE chunk_search MATCH '\"ếếếếếếếếế\"'"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(column("SELECT length(file_hash) FROM documents"), std::vector<std::string>{"64"});
}

TEST_F(LocalDocuments, TheBackendsOwnKeysPassThroughAsTheyCame) {
  // This reply mixes keys the import knows with values of unexpected kinds. The empty local_path
  // and the numeric title give way to local values, while registered and error pass through
  // untouched.
  backend.reply("POST", kRegister, 200,
                R"({"chunks":{"b":[1,2.5],"a":null},"error":{"code":7},"local_path":"","registered":"yes","title":3})");
  auto reply = import(env(), source("a.md", vietnamese_text(200)));
  ASSERT_OK(reply);
  const OrderedJson& data = reply->data;
  // The backend sent b before a, and 2.5 beside a whole number: the keys come out sorted and the
  // numbers keep their form.
  EXPECT_EQ(write_json(data["chunks"]), R"({"a":null,"b":[1,2.5]})");
  EXPECT_EQ(write_json(data["error"]), R"({"code":7})") << "a value of another kind than declared stays as it came";
  EXPECT_EQ(data["registered"], "yes");
  EXPECT_EQ(data["title"], "a") << "a title that is no text is the local one";
  EXPECT_EQ(data["local_path"], (ws().files_dir / (std::string(data["doc_id"]) + ".md")).string());
  std::vector<std::string> keys;
  for (const auto& [key, value] : data.items()) keys.push_back(key);
  // The whole key list is compared, in order, so a key that is added, lost or moved in the reply
  // fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"chunks", "doc_id", "error", "extract_meta", "local_path", "registered",
                                            "title"}));
}

TEST_F(LocalDocuments, AFileWithoutExtensionIsStoredAsBinAndNotExtracted) {
  // The import succeeds although nothing could be read: the copy is stored under the extension
  // bin, and the reason is given in extract_meta instead of an error of the call.
  auto reply = import(offline(), source("README", "plain words"));
  ASSERT_OK(reply);
  EXPECT_EQ(reply->message, "Đã lưu file trên máy; chưa lập chỉ mục và chưa đăng ký với máy chủ dịch vụ.");
  const std::string id = reply->data["doc_id"];
  EXPECT_TRUE(fs::exists(ws().files_dir / (id + ".bin")));
  EXPECT_EQ(reply->data["title"], "README");
  EXPECT_EQ(reply->data["extract_meta"]["source"], "local_extract");
  EXPECT_EQ(reply->data["extract_meta"]["error"], "Định dạng chưa hỗ trợ extract: bin");
  EXPECT_EQ(reply->data["extract_meta"]["warning"], "Không đọc được chữ trong file — file vẫn được lưu trên máy.");
}

TEST_F(LocalDocuments, ARegisteredImportGivesTheBackendsReplyWithLocalFacts) {
  // The doc_id of 7 must not replace the local id, since the stored files and index rows are named
  // by the local one. The title and status, both texts, are taken over.
  backend.reply("POST", kRegister, 200, R"({"doc_id":7,"title":"BE","status":"registered"})");
  auto reply = import(env(), source("a.md", vietnamese_text(200)), false, "   ");
  ASSERT_OK(reply);
  EXPECT_EQ(reply->message, "Đã đọc nội dung (đọc trên máy) và lập chỉ mục 1 đoạn");
  EXPECT_NE(reply->data["doc_id"], 7);
  EXPECT_EQ(reply->data["title"], "BE");
  EXPECT_EQ(reply->data["status"], "registered");
  auto sent = bodies_to(kRegister);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["mime_type"], "text/plain");
  // The session was given as three blanks and is sent as null. The text is null as well because
  // index_private_rag was false; the second import below sets it and sends the text in full.
  EXPECT_TRUE(sent[0]["session_id"].is_null());
  EXPECT_TRUE(sent[0]["text"].is_null());

  // A body of plain null is valid JSON without any fields, and the import has to accept it.
  backend.reply("POST", kRegister, 200, "null");
  auto with_text = import(env(), source("b.csv", vietnamese_text(200)), true);
  ASSERT_OK(with_text);
  EXPECT_EQ(bodies_to(kRegister).at(1)["text"], vietnamese_text(200));
}

TEST_F(LocalDocuments, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  const auto fifo = dir.path() / "pipe.txt";
  // Opening a pipe for reading blocks until someone opens it for writing, and here nobody does. An
  // import that opened the file before looking at its kind would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reply = import(offline(), fifo);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), std::string(kNotRegularFileText) + fifo.string());
  auto missing = import(offline(), dir.path() / "none.txt");
  ASSERT_FALSE(missing.ok());
  // A path that leads nowhere has a message of its own, without the path, unlike the one for a
  // file of the wrong kind.
  EXPECT_EQ(missing.error(), "File không tồn tại");
  EXPECT_TRUE(fs::is_empty(ws().files_dir));
}

TEST_F(LocalDocuments, TheBackEndsPrivateFilesAndTheKernelsAreNeverTakenIn) {
  std::ofstream(dir.path() / "app.key") << "the key";
  fs::create_directories(dir.path() / "backups");
  std::ofstream(dir.path() / "backups" / "sao_luu.json") << "{}";
  // A link elsewhere is judged by where it leads.
  fs::create_directories(dir.path() / "in");
  // The link carries a harmless name and extension, so a check of the given path alone would let
  // the key in.
  fs::create_symlink(dir.path() / "app.key", dir.path() / "in" / "key.txt");
  fs::create_symlink("/proc/self/environ", dir.path() / "in" / "environ.txt");
  const std::string own = ": đây là file riêng của ứng dụng (khóa, cơ sở dữ liệu, bản sao lưu hoặc phiên đăng nhập)";
  const std::string kernel = ": đây là file của hệ thống, không phải tài liệu";
  const std::vector<std::pair<fs::path, std::string>> refused = {
      {dir.path() / "app.key", own},        {dir.path() / "backups" / "sao_luu.json", own},
      {dir.path() / "in" / "key.txt", own}, {dir.path() / "in" / "environ.txt", kernel},
      {"/proc/self/environ", kernel},
  };
  // import() adds each path to the chosen ones first, so these refusals hold even for a file the
  // user picked. The message quotes the path as given, not the target of the link.
  for (const auto& [path, why] : refused) {
    auto reply = import(offline(), path);
    ASSERT_FALSE(reply.ok()) << path;
    EXPECT_EQ(reply.error(), "Không nhập được " + path.string() + why);
  }
  EXPECT_TRUE(fs::is_empty(ws().files_dir));
}

TEST_F(LocalDocuments, OnlyAFileTheUserGaveIsTakenIn) {
  const fs::path file = source("hop dong.txt", vietnamese_text(200));
  RagImportDocumentParams params;
  params.source_path = file.string();
  const std::string refused = "Không nhập được " + file.string() + ": " + kNotChosenText;
  // No choice is recorded in this environment, so a path that is readable and well formed is still
  // refused, and as invalid input.
  auto never_given = import_local_document(offline(), params);
  ASSERT_FALSE(never_given.ok());
  EXPECT_EQ(never_given.error(), refused);
  EXPECT_EQ(never_given.kind(), ErrorKind::InvalidInput);
  // Another file of the folder the user went to is not the one picked.
  auto others = std::make_shared<ChosenPaths>();
  others->add(dir.path() / "in" / "khac.txt");
  AssistantEnv elsewhere = offline();
  // The environment shares this set rather than copying it. The file added to others further down
  // is therefore chosen in elsewhere too, without setting open_choices again.
  elsewhere.open_choices = others;
  EXPECT_EQ(import_local_document(elsewhere, params).error(), refused);
  EXPECT_TRUE(fs::is_empty(ws().files_dir));

  // Picked, it comes in under another spelling of its folder too, as a copy only its owner reads.
  others->add(file);
  // The spelling in/../in differs from the chosen path as text, so the comparison has to work on
  // the resolved path.
  params.source_path = (dir.path() / "in" / ".." / "in" / "hop dong.txt").string();
  auto picked = import_local_document(elsewhere, params);
  ASSERT_OK(picked);
  const fs::path stored = ws().files_dir / (std::string(picked->data["doc_id"]) + ".txt");
  // The mask leaves the permission bits alone; they must equal 0600, whatever the source file had.
  EXPECT_EQ(fs::status(stored).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Another of the process's descriptors on `file` closed ends every lock the process holds on it: a child process
// sees whether a lock of this process still stands.
bool lock_still_held(const fs::path& file) {
  // F_GETLK does not report locks held by the asking process, and a forked child does not inherit
  // its parent's record locks. The child therefore sees them as another process would.
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock probe {};
    // A write lock conflicts with read and write locks alike, so the probe finds the read lock
    // taken by the test. With l_start and l_len left at zero it covers the whole file. F_GETLK
    // only asks and sets l_type to F_UNLCK when nothing stands in the way.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::_exit(held ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child answers through its exit code, 0 for held. A child ended by a signal counts as not
  // held.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LocalDocuments, APrivateFileIsRefusedUnderEveryNameAndNeverOpened) {
  const fs::path data = dir.path();
  fs::create_directories(data / "backups");
  fs::create_directories(data / "gdt-sessions" / "0101234567");
  fs::create_directories(data / "tax-portal-sessions");
  // The list covers the key, the database with its write-ahead log and a migration backup, a data
  // backup and the session files of both folders, so each kind of private file is tried under four
  // names below.
  const std::vector<fs::path> privates = {data / "app.key",
                                          data / "sokara.db",
                                          data / "sokara.db-wal",
                                          data / "sokara.db.pre_migrate_v9.bak",
                                          data / "backups" / "sao_luu_0101234567.json",
                                          data / "gdt-sessions" / "0101234567" / "session.json",
                                          data / "tax-portal-sessions" / "0101234567.json"};
  for (const fs::path& file : privates) std::ofstream(file) << "bí mật";
  // The store's lock on its database, as SQLite takes it.
  const int db_fd = ::open((data / "sokara.db").c_str(), O_RDWR);
  ASSERT_GE(db_fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(db_fd, F_SETLK, &lock), 0);
  // Checked before the imports too, so that a lock which was never taken is not mistaken for one
  // an import lost.
  ASSERT_TRUE(lock_still_held(data / "sokara.db"));

  const fs::path elsewhere = data / "in";
  fs::create_directories(elsewhere);
  const std::string own = ": đây là file riêng của ứng dụng (khóa, cơ sở dữ liệu, bản sao lưu hoặc phiên đăng nhập)";
  int n = 0;
  for (const fs::path& file : privates) {
    // Both names use the same number, and n moves on in the second call, so the order of these two
    // lines matters.
    const fs::path hard = elsewhere / fmt::format("hard-{}.txt", n);
    const fs::path soft = elsewhere / fmt::format("soft-{}.txt", n++);
    // A hard link has no target to resolve: its path lies in an ordinary folder and leads to the
    // same file. Comparing paths cannot recognise it, so the file's identity has to be compared.
    fs::create_hard_link(file, hard);
    fs::create_symlink(file, soft);
    // For app.key this gives in/../app.key, which exists only because the in folder was created
    // above.
    const fs::path spelled = elsewhere / ".." / fs::relative(file, data);
    for (const fs::path& name : {file, hard, soft, spelled}) {
      auto reply = import(offline(), name);
      ASSERT_FALSE(reply.ok()) << name;
      EXPECT_EQ(reply.error(), "Không nhập được " + name.string() + own);
    }
  }
  EXPECT_TRUE(fs::is_empty(ws().files_dir));
  // Closing any descriptor of a file drops all of the process's record locks on it. Had one of the
  // imports opened the database and closed it again, the lock would be gone here.
  EXPECT_TRUE(lock_still_held(data / "sokara.db")) << "looking at the database never closed a descriptor of it";
  ::close(db_fd);
}

TEST_F(LocalDocuments, AnImageGoesToTheGatewayAndFallsBackToLocalExtraction) {
  // The gateway works in two steps: the POST returns the job id j, and the GET on that job
  // delivers the status and the text. Both replies must be in place before the import starts.
  backend.reply("POST", "/api/v1/ocr/jobs", 200, R"({"job_id":"j"})");
  backend.reply("GET", "/api/v1/ocr/jobs/j", 200,
                R"({"status":"completed","provider":"p","result":{"text":")" + vietnamese_text(100) + R"("}})");
  auto read = import(env(), source("Scan.PNG", "img"));
  ASSERT_OK(read);
  EXPECT_EQ(read->data["extract_meta"]["source"], "ocr_gateway");
  EXPECT_EQ(read->data["extract_meta"]["parser"], "ocr-gateway:p");
  // The extension of the stored copy is lower-cased, from Scan.PNG to .png.
  EXPECT_TRUE(std::string(read->data["local_path"]).ends_with(".png"));

  // The job now ends as failed, and the three bytes img are no picture the local reader could use,
  // so both ways fail. The import itself still succeeds and keeps the file.
  backend.reply("GET", "/api/v1/ocr/jobs/j", 200, R"({"status":"failed","error":"mờ"})");
  auto failed = import(env(), source("b.jpg", "img"));
  ASSERT_OK(failed);
  EXPECT_EQ(failed->data["extract_meta"]["source"], "failed");
  EXPECT_EQ(failed->data["extract_meta"]["ocr_gateway_error"], "mờ");
  EXPECT_EQ(failed->data["extract_meta"]["warning"],
            "Máy chủ nhận dạng chữ và cách đọc trên máy đều thất bại. File vẫn được lưu để xem.");
  auto fallbacks = events_named("ocr-progress");
  // The last progress event has to be the switch to local reading, with the gateway's own reason
  // at the end of its message.
  EXPECT_EQ(write_json(fallbacks.back().payload),
            R"({"message":"Máy chủ nhận dạng chữ (OCR) lỗi — chuyển sang đọc ngay trên máy: mờ","stage":"fallback"})");
}

TEST_F(LocalDocuments, IndexingAgainReplacesEveryRowOfTheDocumentAndKeepsVectorsInStep) {
  auto model = std::make_shared<FixedEmbedder>();
  model->query_vector = std::vector<float>(kEmbeddingDim, 0.5f);
  // With an embedder in the environment, indexing writes vectors beside the chunks, which lets the
  // test count both tables.
  embedder = model;
  documents::DocumentExtract extract;
  extract.text = vietnamese_text(2000);
  extract.parser = "plain";
  extract.confidence = 1.0;
  const auto stored = ws().files_dir / "doc_x.txt";
  ASSERT_OK(rag_context(dir.path(), clock));
  fs::create_directories(ws().files_dir);
  std::ofstream(stored) << extract.text;
  auto first = index_local_document(env(), "doc_x", "x", stored, extract, "text/plain");
  ASSERT_OK(first);
  // 2000 characters are cut at 0, 780 and 1560; the last window ends with the text and holds 440
  // characters.
  EXPECT_EQ(first->summary["chunk_count"], 3);
  EXPECT_EQ(column("SELECT count(*) FROM chunk_embeddings"), std::vector<std::string>{"3"});
  // length() of a blob counts bytes: 1536 bytes are 384 floats of four bytes.
  EXPECT_EQ(column("SELECT length(embedding) FROM chunk_embeddings LIMIT 1"), std::vector<std::string>{"1536"});

  // A text of one chunk replaces one of three. Rows c1 and c2 must disappear from the chunks, the
  // search table and the vectors alike, or searches would still find the old text.
  extract.text = vietnamese_text(100);
  auto second = index_local_document(env(), "doc_x", "x2", stored, extract, std::nullopt);
  ASSERT_OK(second);
  EXPECT_EQ(column("SELECT chunk_id FROM chunks"), std::vector<std::string>{"doc_x-c0"});
  EXPECT_EQ(column("SELECT count(*) FROM chunk_search"), std::vector<std::string>{"1"});
  EXPECT_EQ(column("SELECT count(*) FROM chunk_embeddings"), std::vector<std::string>{"1"});
  EXPECT_EQ(column("SELECT title FROM documents"), std::vector<std::string>{"x2"});

  // A poor text leaves the rows as they were, but its Markdown copy is written.
  extract.text = "ít chữ";
  auto poor = index_local_document(env(), "doc_x", "x3", stored, extract, std::nullopt);
  ASSERT_OK(poor);
  // A poor text is reported as a warning inside a successful result. The title x3 is not stored
  // either: the document keeps x2 from the last indexing that worked.
  EXPECT_EQ(poor->summary["warning"], kPoorTextWarning);
  EXPECT_EQ(poor->summary["indexed"], false);
  EXPECT_EQ(column("SELECT title FROM documents"), std::vector<std::string>{"x2"});
}

// An embedding model whose passage vectors differ by text, so that every import changes the ranking.
class TextEmbedder : public Embedder {
 public:
  bool model_on_disk() const override { return true; }
  Result<std::vector<float>> embed_query(std::string_view) override { return std::vector<float>(kEmbeddingDim, 1); }
  Result<std::vector<std::vector<float>>> embed_passages(const std::vector<std::string>& texts) override {
    std::vector<std::vector<float>> out;
    for (const std::string& text : texts) {
      std::vector<float> v(kEmbeddingDim);
      // The hash of the text seeds a generator whose multiplication is meant to wrap, as unsigned
      // arithmetic may. Shifting a 64-bit value right by 40 leaves 24 bits, which a float holds
      // exactly, so no rounding blurs the comparison.
      size_t h = std::hash<std::string>{}(text);
      for (float& x : v) x = static_cast<float>((h = h * 6364136223846793005u + 1442695040888963407u) >> 40);
      out.push_back(std::move(v));
    }
    return out;
  }
};

TEST_F(LocalDocuments, VectorsKeptInMemoryFollowImportsAndRemovalsAsAFreshReadWould) {
  embedder = std::make_shared<TextEmbedder>();
  ASSERT_OK(rag_context(dir.path(), clock));
  fs::create_directories(ws().files_dir);
  // Hides the fixture's import() and goes straight to the indexing, under ids chosen by the test.
  // It returns nothing because ASSERT_OK leaves the enclosing function with a plain return.
  auto import = [&](const std::string& id, size_t chars) {
    documents::DocumentExtract extract;
    // The repeated pattern alone would give the documents identical passages; the id at the end
    // gives each a last passage of its own.
    extract.text = vietnamese_text(chars) + id;
    extract.parser = "plain";
    extract.confidence = 1.0;
    const auto stored = ws().files_dir / (id + ".txt");
    std::ofstream(stored) << extract.text;
    ASSERT_OK(index_local_document(env(), id, id, stored, extract, "text/plain"));
  };
  // The passages of a question that matches no word, so that the vectors alone rank them.
  auto ranked = [&] {
    // Up to ten passages are asked for. After the third import the texts make 5, 4 and 3 chunks,
    // twelve in all, so from there on the cut at ten is part of what is compared.
    auto found = retrieve_local_context(dir.path(), "zzz", {}, 10, embedder.get(), index_pools.get());
    std::vector<std::string> ids;
    for (const auto& chunk : *found) ids.push_back(chunk.chunk_id);
    return ids;
  };
  // A change to the store and the name printed when a check after it fails. The changes build on
  // one another, so their order is part of the test.
  struct Step {
    std::string name;
    std::function<void()> change;
  };
  // The steps cover appending, replacing the last document, replacing the first, removing one from
  // between others, emptying the store and filling it again. Each leaves different rows to move or
  // drop in the copy kept in memory.
  const std::vector<Step> steps = {
      {"first import", [&] { import("doc_a", 4000); }},
      {"second import", [&] { import("doc_b", 3000); }},
      {"third import", [&] { import("doc_c", 2000); }},
      {"the last document imported again, shorter", [&] { import("doc_c", 900); }},
      {"the first document imported again", [&] { import("doc_a", 2500); }},
      {"a document removed", [&] { ASSERT_OK(remove_local_document(ws(), "doc_b", index_pools.get())); }},
      {"every document removed",
       [&] {
         for (const char* id : {"doc_a", "doc_c"}) ASSERT_OK(remove_local_document(ws(), id, index_pools.get()));
       }},
      {"an import after that", [&] { import("doc_d", 3000); }},
  };
  // Whether the copy in memory came, at least in part, from the snapshot file.
  auto mapped = [&] {
    auto pool = docs_index_pool(index_pools.get(), ws().docs_index_db);
    auto conn = (*pool)->acquire();
    auto count = count_stored_vectors(**conn);
    // An empty store has no vectors to map, so the row count is looked at first and the copy is
    // not asked for.
    return count->rows > 0 && (*stored_vectors(**conn, ws().docs_index_db, *count))->mapped();
  };
  (void)ranked();  // the copy in memory is made before the first change
  for (const Step& step : steps) {
    step.change();
    // This ranking uses the copy that was carried along with the change. The two readings below
    // start from the rows and from the snapshot file, and all three must agree in content and
    // order.
    const auto kept = ranked();
    // The copy is read again from the store, the snapshot file taken away first.
    wait_for_vector_file();
    // The wait comes first so that a write still in progress cannot put the file back after it is
    // removed.
    fs::remove(vector_file_path(ws().docs_index_db));
    // Marks the copy in memory as out of date, which makes the next ranking read the vectors
    // again.
    stored_vectors_changed();
    EXPECT_EQ(kept, ranked()) << step.name;
    // Equal rankings could both be wrongly empty. Tying emptiness to the row count in the database
    // rules that out.
    EXPECT_EQ(kept.empty(), column("SELECT count(*) FROM chunk_embeddings")[0] == "0") << step.name;
    // Then as a process starting anew finds it: the file the read left, which the next change is applied to.
    wait_for_vector_file();
    stored_vectors_changed();
    EXPECT_EQ(kept, ranked()) << step.name;
    // Shows that the last ranking really went through the snapshot file and did not quietly fall
    // back to the rows. With nothing stored there is no such copy.
    EXPECT_EQ(mapped(), !kept.empty()) << step.name;
  }
}

struct ChunkCase {
  std::string name;
  std::vector<size_t> page_lengths;  // empty: the whole text, of `text_length` characters, without pages
  size_t text_length;
  std::vector<std::string> chunks;  // "number@page:first-last" in characters of its own text
};

class Chunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunking, CutsOverlappingWindowsOfCharacters) {
  documents::DocumentExtract extract;
  extract.text = vietnamese_text(GetParam().text_length);
  for (size_t i = 0; i < GetParam().page_lengths.size(); ++i) {
    // Pages are numbered from 1. Cases with pages set text_length to 0, so the chunks can come
    // from the pages alone.
    extract.pages.push_back({static_cast<uint32_t>(i + 1), vietnamese_text(GetParam().page_lengths[i])});
  }
  std::vector<std::string> got;
  for (const DocumentChunk& chunk : chunk_document("d", extract)) {
    size_t chars = 0;
    // The letter ế takes three bytes in UTF-8 and the space one, so these steps count characters.
    // A window that cut a letter apart would upset the count.
    for (size_t i = 0; i < chunk.text.size(); i += (chunk.text[i] == ' ' ? 1 : 3)) ++chars;
    // Builds the id, the page or a dash, and the number of characters: d-c3@2:440 is the fourth
    // chunk, from page 2, with 440 characters.
    got.push_back(chunk.chunk_id + "@" + (chunk.page ? std::to_string(*chunk.page) : "-") + ":" +
                  std::to_string(chars));
  }
  EXPECT_EQ(got, GetParam().chunks);
}

// In the Pages case the ten characters of page 1 stay a chunk of their own: windows do not run
// across pages, while the numbering goes on from one page to the next. A text of exactly 900 gives
// one chunk, with no second one made of the overlap alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, Chunking,
    ::testing::Values(ChunkCase{"Thousand", {}, 1000, {"d-c0@-:900", "d-c1@-:220"}},
                      ChunkCase{"ExactlyNineHundred", {}, 900, {"d-c0@-:900"}},
                      ChunkCase{"Pages", {10, 2000}, 0, {"d-c0@1:10", "d-c1@2:900", "d-c2@2:900", "d-c3@2:440"}}),
    [](const auto& info) { return info.param.name; });

TEST(ChunkText, SkipsBlankWindowsDropsCarriageReturnsAndStopsAt401) {
  std::vector<DocumentChunk> out;
  size_t counter = 0;
  // Windows start at 0, 780, 1560 and 2340. The third covers positions 1560 to 2460, nothing but
  // line breaks, and is skipped; the fourth reaches b and c.
  chunk_text("d", std::string(900, 'a') + std::string(1600, '\n') + "b\r\nc", std::nullopt, counter, out);
  ASSERT_EQ(out.size(), 3u);
  // The skipped window uses up no number, so the ids stay consecutive.
  EXPECT_EQ(out[2].chunk_id, "d-c2");
  EXPECT_TRUE(out[2].text.ends_with("b\nc"));
  out.clear();
  // The counter belongs to the caller and runs on between calls, so it is set back to get ids from
  // c0 again.
  counter = 0;
  chunk_text("d", std::string(400'000, 'x'), std::nullopt, counter, out);
  // Unlimited, 400,000 characters would give more than 500 windows. The cut ends after c400, which
  // starts at 312,000, and the rest of the text is left out.
  EXPECT_EQ(out.size(), 401u);
  EXPECT_EQ(out.back().chunk_id, "d-c400");
}

TEST_F(LocalDocuments, DeletingOfflineRemovesFilesAndRowsAndSaysWhyTheBackendKeptIt) {
  auto imported = import(offline(), source("a.txt", vietnamese_text(300)));
  ASSERT_OK(imported);
  const std::string id = imported->data["doc_id"];
  auto reply = rag_delete_local_document(offline(), "  " + id + " ");
  ASSERT_OK(reply);
  ASSERT_TRUE(reply->success) << *reply->error;
  EXPECT_EQ(reply->message, "Đã xóa tài liệu");
  // The two files removed are the stored copy and its Markdown extract. The backend's failure is
  // reported in be_error and does not undo or fail the local deletion.
  EXPECT_EQ(reply->data["local_removed"], 2);
  EXPECT_EQ(reply->data["be_deleted"], false);
  EXPECT_TRUE(std::string(reply->data["be_error"]).starts_with("Không kết nối được RAG backend"));
  EXPECT_TRUE(fs::is_empty(ws().files_dir));
  EXPECT_EQ(column("SELECT count(*) FROM chunks"), std::vector<std::string>{"0"});
  EXPECT_EQ(column("SELECT count(*) FROM documents"), std::vector<std::string>{"0"});

  // With nothing left here to delete, the unreachable backend decides the outcome: success is
  // false, although the call itself still returns a reply.
  auto nothing = rag_delete_local_document(offline(), id);
  ASSERT_OK(nothing);
  EXPECT_FALSE(nothing->success);
  EXPECT_TRUE(nothing->error->starts_with("Không kết nối được RAG backend"));
  EXPECT_EQ(*rag_delete_local_document(offline(), "  ")->error, "Thiếu doc_id");

  // An id that is a path never reaches outside the workspace's folders.
  const auto outside = ws().root / "docs" / "secret.md";
  // Seen from a folder directly under docs, the id ../secret with .md added would name exactly
  // this file.
  std::ofstream(outside) << "x";
  auto escape = rag_delete_local_document(offline(), "../secret");
  ASSERT_OK(escape);
  EXPECT_FALSE(escape->success);  // nothing deleted here, and the backend unreachable
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(LocalDocuments, ADocumentNeitherHereNorListedByTheBackendIsNotFoundAndNothingIsSentToDelete) {
  const std::string listed_only = "doc_20250101_000000_0badc0de";
  // The backend's list is what tells a mistyped id from a document whose local files are gone. It
  // names one document, and a DELETE route is set up for that one alone.
  backend.reply("GET", "/api/v1/rag/documents/local", 200,
                R"({"items":[{"doc_id":")" + listed_only + R"(","title":"Đã đăng ký"}],"total":1})");
  backend.reply("DELETE", "/api/v1/rag/documents/local/" + listed_only, 204, "");
  auto nothing = rag_delete_local_document(env(), "doc_20250101_000000_deadbeef");
  ASSERT_OK(nothing);
  EXPECT_FALSE(nothing->success);
  EXPECT_EQ(*nothing->error, std::string(kDocumentNotFoundText) + "doc_20250101_000000_deadbeef");
  // An unknown id is reported as not found before any DELETE is sent, so the backend hears nothing
  // about it.
  EXPECT_TRUE(backend.requests_to("/api/v1/rag/documents/local/doc_20250101_000000_deadbeef").empty());

  // One the backend still lists, though its files here are gone, is deleted there.
  auto registered = rag_delete_local_document(env(), listed_only);
  ASSERT_OK(registered);
  EXPECT_TRUE(registered->success) << *registered->error;
  EXPECT_EQ(registered->data["be_deleted"], true);
  // Zero local files and still a success: deleting on the backend is enough.
  EXPECT_EQ(registered->data["local_removed"], 0);

  // Rows in the index alone (its files lost) are something here to delete.
  add_chunk("doc_rows_only", "doc_rows_only-c0", "một đoạn");
  auto rows_only = rag_delete_local_document(env(), "doc_rows_only");
  ASSERT_OK(rows_only);
  // The backend does not list this id, so the success rests on the rows removed from the index.
  EXPECT_TRUE(rows_only->success) << *rows_only->error;
  EXPECT_EQ(column("SELECT count(*) FROM chunks WHERE document_id = 'doc_rows_only'"), std::vector<std::string>{"0"});
}

// The index stays open between imports: what one import wrote is there for the next call and for any other reader,
// each commit on disk; a workspace removed while its index is open is made again with a new index, never written
// through the old one.
TEST_F(LocalDocuments, TheKeptIndexShowsEveryImportAndFollowsAWorkspaceMadeAgain) {
  std::vector<std::string> ids;
  for (const char* name : {"a.txt", "b.txt"}) {
    auto reply = import(offline(), source(name, "thuế giá trị gia tăng " + vietnamese_text(200)));
    ASSERT_OK(reply);
    ASSERT_EQ(reply->message, kOfflineText);
    ids.push_back(reply->data["doc_id"]);
  }
  // Without an embedder the search goes by words alone. Both texts begin with the same phrase, so
  // both documents have to be found.
  auto found = retrieve_local_context(dir.path(), "thuế", {}, 10, nullptr, index_pools.get());
  ASSERT_OK(found);
  std::vector<std::string> documents;
  for (const RagContextChunk& chunk : *found) documents.push_back(chunk.document_id);
  std::sort(documents.begin(), documents.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(documents, ids);
  EXPECT_EQ(column("SELECT count(*) FROM documents"), std::vector<std::string>{"2"});
  auto pool = index_pools->pool(ws().docs_index_db);
  ASSERT_OK(pool);
  {
    // The setting belongs to a connection, not to the database file, so it is read on a connection
    // of the pool itself. The braces end its use before the folder is deleted below.
    auto conn = (*pool)->acquire();
    auto sync = (*conn)->prepare("PRAGMA synchronous");
    ASSERT_TRUE(*sync->step());
    EXPECT_EQ(sync->column_int64(0), 2) << "FULL: a commit is on disk before it returns";
  }

  // On POSIX systems a deleted file can still be written through an open descriptor. A pool that
  // kept its old connection would therefore report success while the rows went into a file nobody
  // can open again.
  fs::remove_all(ws().root);
  auto again = import(offline(), source("c.txt", "hóa đơn " + vietnamese_text(200)));
  ASSERT_OK(again);
  EXPECT_EQ(again->message, kOfflineText);
  // column() opens the database by path, so finding just this document shows that a new index was
  // made there. The search below goes through the pool and must not find the earlier texts either.
  EXPECT_EQ(column("SELECT document_id FROM documents"), std::vector<std::string>{again->data["doc_id"]});
  EXPECT_TRUE(retrieve_local_context(dir.path(), "thuế", {}, 10, nullptr, index_pools.get())->empty());
  auto removed = rag_delete_local_document(offline(), again->data["doc_id"]);
  ASSERT_OK(removed);
  EXPECT_EQ(column("SELECT count(*) FROM chunks"), std::vector<std::string>{"0"});
}

TEST_F(LocalDocuments, TheListMergesTheBackendsPagesWithStoredFilesAndWorksOffline) {
  ASSERT_OK(rag_context(dir.path(), clock));
  fs::create_directories(ws().files_dir);
  std::ofstream(ws().files_dir / "doc_a.pdf") << "a";
  std::ofstream(ws().files_dir / "doc_b.docx") << "b";
  // A folder among the stored files is no document: the total below stays at 2.
  fs::create_directories(ws().files_dir / "doc_c");
  auto offline_list = rag_list_local_documents(offline());
  ASSERT_OK(offline_list);
  EXPECT_EQ(offline_list->data["total"], 2);
  EXPECT_EQ(offline_list->data["items"][0]["status"], "local_only");
  EXPECT_EQ(offline_list->data["items"][0]["storage_scope"], "local");
  EXPECT_TRUE(offline_list->data["items"][0]["mime_type"].is_null());

  // The backend knows only doc_a, by a numeric id and with the text "null" as its path. The merged
  // list turns the id into the text "7", puts in the path of the stored copy and leaves fields
  // that were not sent empty or null.
  backend.reply("GET", "/api/v1/rag/documents/local", 200,
                R"({"total":1,"items":[{"id":7,"doc_id":"doc_a","title":"A","local_path":"null","status":"ok"}]})");
  auto list = rag_list_local_documents(env());
  ASSERT_OK(list);
  // The backend's entry, found at its stored copy here; named by the backend since the index keeps no name for it.
  EXPECT_EQ(write_json(list->data["items"][0]),
            R"({"id":"7","doc_id":"doc_a","title":"A","storage_scope":"","local_path":)" +
                write_json(Json((ws().files_dir / "doc_a.pdf").string())) +
                R"(,"mime_type":null,"status":"ok","created_at":"","updated_at":""})");
  EXPECT_EQ(list->data["items"][1]["doc_id"], "doc_b");
  // The backend's own total of 1 is not passed on: doc_a appears on both sides and counts once,
  // and doc_b is added from the stored files.
  EXPECT_EQ(list->data["total"], 2);
  EXPECT_EQ(list->data["note"], kLocalDocumentsNote);
}

TEST_F(LocalDocuments, AStoredPathOutsideTheWorkspaceIsNeverUsed) {
  ASSERT_OK(rag_context(dir.path(), clock));
  const auto elsewhere = dir.path() / "elsewhere.txt";
  std::ofstream(elsewhere) << "x";
  // The row is written by hand because an import would store a path inside the workspace. The file
  // it points to exists, so the null below is due to its place and not to a missing file.
  index_sql("INSERT INTO documents (document_id, local_path, file_hash) VALUES ('doc_e', '" + elsewhere.string() +
            "', '')");
  auto resolved = rag_resolve_local_doc_path(env(), " doc_e ");
  ASSERT_OK(resolved);
  EXPECT_TRUE(resolved->data.is_null());
  fs::create_directories(ws().files_dir);
  std::ofstream(ws().files_dir / "doc_e.txt") << "x";
  // The row still points outside. The path is now found through the file named after the id in the
  // workspace's own folder.
  EXPECT_EQ(rag_resolve_local_doc_path(env(), "doc_e")->data, (ws().files_dir / "doc_e.txt").string());
}

TEST_F(LocalDocuments, StoredDocumentsAreReindexedShownAndExported) {
  auto imported = import(offline(), source("a.txt", vietnamese_text(300)));
  ASSERT_OK(imported);
  const std::string id = imported->data["doc_id"];
  RagReindexDocumentParams again;
  again.doc_id = " " + id;
  auto reindexed = rag_reindex_local_document(offline(), again);
  ASSERT_OK(reindexed);
  EXPECT_EQ(reindexed->message, "Đã đọc lại và lập chỉ mục tài liệu");
  EXPECT_EQ(reindexed->data["doc_id"], id);
  EXPECT_TRUE(bodies_to("/api/v1/ocr/jobs").empty());

  auto markdown = rag_extract_local_document_markdown(env(), id);
  ASSERT_OK(markdown);
  EXPECT_TRUE(std::string(markdown->data).starts_with("<!-- parser=plain")) << markdown->data;
  EXPECT_EQ(*rag_extract_local_document_markdown(env(), " ")->error, "Thiếu mã tài liệu");
  EXPECT_EQ(*rag_parse_local_invoice_xml(env(), id)->error, "Tài liệu đã chọn không phải XML");
  // A blank id fails the call itself, hence error() of the result. The document of the wrong kind
  // above is reported inside a reply, in its error field.
  EXPECT_EQ(rag_parse_local_invoice_xml(env(), " ").error(), "Không tìm thấy file trên máy cho ");

  RagExportDocumentExcelParams to_excel{id, "  "};
  // The destination is two blanks, which counts as missing.
  EXPECT_EQ(*rag_export_local_document_excel(env(), to_excel)->error, "Thiếu tài liệu hoặc đường dẫn lưu Excel");
  to_excel.destination_path = (dir.path() / "out.xlsx").string();
  auto exported = rag_export_local_document_excel(env(), to_excel);
  ASSERT_OK(exported);
  EXPECT_EQ(exported->data["path"], to_excel.destination_path);
  EXPECT_TRUE(fs::exists(to_excel.destination_path));
  // Written again, the workbook is replaced only once the user chose it in the save dialog.
  EXPECT_EQ(*rag_export_local_document_excel(env(), to_excel)->error,
            "File " + to_excel.destination_path +
                " đã có. Hãy chọn lại nơi lưu và xác nhận ghi đè trong hộp thoại, hoặc đặt tên khác.");
  auto choices = std::make_shared<ChosenPaths>();
  choices->add(to_excel.destination_path);
  AssistantEnv chosen = env();
  // The save dialog has a set of its own, apart from the open_choices that allow an import. A
  // destination listed in it may be overwritten.
  chosen.save_choices = choices;
  auto replaced = rag_export_local_document_excel(chosen, to_excel);
  ASSERT_OK(replaced);
  EXPECT_TRUE(replaced->success) << *replaced->error;

  RagExportInvoiceDocumentsParams invoices{{" ", "nope"}, (dir.path() / "inv.xlsx").string()};
  // The blank id is dropped and nope matches no stored file, so the selection exists but cannot be
  // found. With blank ids alone, as below, nothing was selected and the message asks for a choice.
  EXPECT_EQ(*rag_export_invoice_documents_excel(env(), invoices)->error,
            "Không tìm thấy các PDF đã chọn trong dữ liệu trên máy");
  invoices.doc_ids = {" ", ""};
  EXPECT_EQ(*rag_export_invoice_documents_excel(env(), invoices)->error,
            "Hãy chọn ít nhất một PDF và đường dẫn lưu Excel");
}

TEST_F(LocalDocuments, AnOfflineListNamesEachStoredFileAsTheUserImportedIt) {
  auto imported = import(offline(), source("ghi-chu.txt", vietnamese_text(300)));
  ASSERT_OK(imported);
  const std::string id = imported->data["doc_id"];
  auto upper = import(offline(), source("Báo cáo.MD", vietnamese_text(300)));
  ASSERT_OK(upper);
  const std::string report = upper->data["doc_id"];
  // A text too poor to index keeps its name too, though nothing of it can be searched.
  auto poor = import(offline(), source("trống.txt", "x"));
  ASSERT_OK(poor);
  const std::string poor_id = poor->data["doc_id"];
  // The names are those the user gave, with the extension lower-cased: Báo cáo.MD is listed as Báo
  // cáo.md.
  const std::map<std::string, std::string> named{{id, "ghi-chu.txt"}, {report, "Báo cáo.md"}, {poor_id, "trống.txt"}};
  const auto titles = [&](const AssistantEnv& e) {
    auto list = rag_list_local_documents(e);
    // The lambda returns a value, so an ASSERT cannot be used in it. The test for list below keeps
    // a failed call from being read.
    EXPECT_OK(list);
    std::map<std::string, std::string> out;
    if (list)
      for (const auto& item : list->data["items"]) out[item["doc_id"]] = item["title"];
    return out;
  };
  EXPECT_EQ(titles(offline()), named);
  EXPECT_EQ(column("SELECT count(*) FROM chunks WHERE document_id = '" + poor_id + "'"), std::vector<std::string>{"0"});

  // Read again, each keeps the name the user gave it, not its stored one.
  for (const std::string& doc : {id, report, poor_id}) {
    RagReindexDocumentParams again;
    again.doc_id = doc;
    ASSERT_OK(rag_reindex_local_document(offline(), again));
  }
  EXPECT_EQ(titles(offline()), named);

  // After a restart (the index opened anew, nothing kept in memory) and with the backend listing them under its
  // own names and paths, or none, they are still named and found as here.
  index_pools = std::make_shared<DocsIndexPools>();
  // One entry comes without title and path, the other with a foreign title and a path of another
  // machine; the third document is not listed at all. In each case the name and place known here
  // win.
  backend.reply(
      "GET", "/api/v1/rag/documents/local", 200,
      write_json(Json{
          {"items",
           Json::array({Json{{"doc_id", id}, {"title", nullptr}, {"status", "registered"}, {"local_path", nullptr}},
                        Json{{"doc_id", report},
                             {"title", "BE-" + report},
                             {"status", "registered"},
                             {"local_path", "/khác/" + report + ".md"}}})},
          {"total", 2}}));
  EXPECT_EQ(titles(env()), named);
  auto listed = rag_list_local_documents(env());
  ASSERT_OK(listed);
  for (const auto& item : listed->data["items"]) {
    const std::string local_path = item["local_path"];
    // The path /khác/ sent by the backend must not reach the list: what it shows has to be a file
    // that exists in this workspace.
    EXPECT_TRUE(local_path.starts_with(ws().files_dir.string())) << local_path;
    EXPECT_TRUE(fs::exists(local_path)) << local_path;
  }
}

// One privacy mode with what the backend may then learn. A mode of nullopt means that the
// parameter was left out, and a null title or text that the registration carries none.
struct PrivacyCase {
  std::string name;
  std::optional<std::string> mode;
  Json title;       // the title the registration carries
  bool path_sent;   // whether any path of this machine reaches the service
  Json text_start;  // how the text the user asked to send begins, or null
};

// Adds the parameter to the LocalDocuments fixture, which already derives from a test class;
// WithParamInterface brings the parameter without a second test base.
class ImportPrivacy : public LocalDocuments, public ::testing::WithParamInterface<PrivacyCase> {};

// An invoice scan named by its seller's tax code, imported with its text to be sent: everything the service stand-in
// received (the OCR job and the registration) is searched for the tax code, the file's name and any path of this
// machine.
TEST_P(ImportPrivacy, TheServiceLearnsOfADocumentOnlyWhatTheModeAllows) {
  const PrivacyCase& c = GetParam();
  backend.reply("POST", "/api/v1/ocr/jobs", 200, R"({"job_id":"j"})");
  backend.reply("GET", "/api/v1/ocr/jobs/j", 200,
                write_json(Json{{"status", "completed"},
                                {"result", {{"text", "Hóa đơn của MST 0101234567. " + vietnamese_text(100)}}}}));
  const fs::path file = source("HD_0101234567_hợp-đồng.png", "img");
  // The import() helper has no argument for the privacy mode, so the choice and the parameters are
  // set by hand here.
  chosen->add(file);
  AssistantEnv picked = env();
  picked.open_choices = chosen;
  RagImportDocumentParams params;
  params.source_path = file.string();
  params.index_private_rag = true;
  params.privacy_mode = c.mode;
  auto reply = import_local_document(picked, params);
  ASSERT_OK(reply);
  ASSERT_TRUE(reply->success);
  EXPECT_EQ(reply->data["title"], "HD_0101234567_hợp-đồng") << "the page still shows the user's own name";

  std::string heard;
  for (const auto& r : backend.requests()) {
    heard += r.target + "\n";
    if (!r.body.empty()) heard += Json::parse(r.body).dump() + "\n";
  }
  const auto sent = bodies_to(kRegister);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["title"], c.title);
  if (c.text_start.is_null()) {
    EXPECT_TRUE(sent[0]["text"].is_null()) << sent[0]["text"];
  } else {
    ASSERT_TRUE(sent[0]["text"].is_string());
    EXPECT_TRUE(sent[0]["text"].get<std::string>().starts_with(c.text_start.get<std::string>())) << sent[0]["text"];
  }
  // An optional without a value is unequal to any string, so leaving the mode out is held to the
  // same limits as private_mask.
  const bool cloud = c.mode == "cloud";
  EXPECT_EQ(heard.find("0101234567") != std::string::npos, cloud) << heard;
  EXPECT_EQ(heard.find(dir.path().string()) != std::string::npos, c.path_sent) << heard;
  // Masking takes out the long number and keeps the words of the name, so this part is still sent
  // under private_mask. Under strict_local it must not appear anywhere.
  EXPECT_EQ(heard.find("hợp-đồng") != std::string::npos, c.mode != "strict_local") << heard;
  // The OCR job is a second way for the file name to get out, apart from the registration. at(0)
  // expects a job in each of the modes; only in cloud mode may it carry the user's file name.
  EXPECT_EQ(bodies_to("/api/v1/ocr/jobs").at(0)["file_name"] == "HD_0101234567_hợp-đồng.png", cloud);
}

// The ten digits of the tax code become ten asterisks in the title and in the text alike, so their
// length stays visible while the words around them are untouched.
INSTANTIATE_TEST_SUITE_P(Modes, ImportPrivacy,
                         ::testing::Values(PrivacyCase{"Cloud", "cloud", "HD_0101234567_hợp-đồng", true,
                                                       "Hóa đơn của MST 0101234567. "},
                                           PrivacyCase{"PrivateMask", "private_mask", "HD_**********_hợp-đồng", false,
                                                       "Hóa đơn của MST **********. "},
                                           PrivacyCase{"NoModeIsPrivateMask", std::nullopt, "HD_**********_hợp-đồng",
                                                       false, "Hóa đơn của MST **********. "},
                                           PrivacyCase{"StrictLocal", "strict_local", nullptr, false, nullptr}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LocalDocuments, UnderPrivateMaskNoLongNumberOfAnImportedDocumentLeaves) {
  // The document's title (its file name) and its text carry an account number, a telephone number written with
  // dots and a tax code; what goes to the backend holds no run of nine digits or more, grouped or not.
  auto imported =
      import(offline(), source("HD_0101234567_hợp-đồng-thuê-kho.txt",
                               "Hợp đồng thuê kho. Bên thuê: Công ty A, MST 0101234567, tài khoản 1903 5678 9012 "
                               "tại ngân hàng, điện thoại 0912.345.678. Giá thuê 15.000.000 đồng mỗi tháng, "
                               "thanh toán trước ngày 05 hằng tháng. " +
                                   vietnamese_text(200)));
  ASSERT_OK(imported);
  const std::string id = imported->data["doc_id"];
  RagQueryParams params;
  params.question = "hợp đồng thuê kho";
  params.privacy_mode = "private_mask";
  // Builds the request without sending it, and limits the local context to the imported document.
  const Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {id});
  // An empty context would pass the scan below without testing anything.
  ASSERT_FALSE(body["local_context"].empty());
  const std::string sent = write_json(body["local_context"]);
  // Walks over the digit runs. A space or a dot between two digits does not end a run, so 1903
  // 5678 9012 counts as twelve digits and 0912.345.678 as ten, while 15.000.000 has eight and may
  // stay.
  for (std::size_t i = 0; i < sent.size();) {
    std::size_t digits = 0, end = i;
    while (end < sent.size() && (std::isdigit(static_cast<unsigned char>(sent[end])) ||
                                 (digits > 0 && (sent[end] == ' ' || sent[end] == '.') && end + 1 < sent.size() &&
                                  std::isdigit(static_cast<unsigned char>(sent[end + 1]))))) {
      // Separators move the end of the run without being counted. The cast to unsigned char is
      // needed because bytes of Vietnamese letters can be negative as char, which isdigit does not
      // allow.
      digits += std::isdigit(static_cast<unsigned char>(sent[end])) ? 1 : 0;
      ++end;
    }
    EXPECT_LT(digits, 9u) << sent.substr(i, end - i) << " in " << sent;
    // Continues after the run or, where none began, one byte further; without that step the loop
    // would stand still on the first letter.
    i = end > i ? end : i + 1;
  }
  EXPECT_NE(sent.find("\"title\":\"HD_**********_hợp-đồng-thuê-kho\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("15.000.000"), std::string::npos) << "an amount under nine digits is no number to hide";
}

TEST_F(LocalDocuments, TheInvoiceDocumentsWorkbookNamesEachDocumentByTheUsersFileName) {
  std::ifstream printed(fs::path(SOKARA_SOURCE_DIR) / "tests/fixtures/documents/docx_headers_one_line.pdf",
                        std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  // A fixture that cannot be opened reads as an empty string without an error, so a missing file
  // is caught here and not later as a puzzling import result.
  ASSERT_FALSE(pdf.empty());
  auto imported = import(offline(), source("Hóa đơn tháng 3.PDF", pdf));
  ASSERT_OK(imported);
  const std::string id = imported->data["doc_id"];
  RagExportInvoiceDocumentsParams params{{id}, (dir.path() / "hoa-don.xlsx").string()};
  auto exported = rag_export_invoice_documents_excel(env(), params);
  ASSERT_OK(exported);
  ASSERT_TRUE(exported->success) << *exported->error;
  const auto book = sokara::testing::read_xlsx(params.destination_path);
  // Row 2 is the first below the headings. Both sheets show the user's name with the extension in
  // lower case, and the generated id keeps a column of its own.
  EXPECT_EQ(book.sheet("Danh sách hóa đơn").text("D2"), "Hóa đơn tháng 3.pdf");
  EXPECT_EQ(book.sheet("Chi tiết hàng hóa").text("J2"), "Hóa đơn tháng 3.pdf");
  EXPECT_EQ(book.sheet("Danh sách hóa đơn").text("C2"), id);
}

}  // namespace
}  // namespace sokara::assistant
