#include "workbook/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/thread.h"
#include "workbook/raw_deflate.h"
#include "workbook/zip_parts.h"

namespace sokara::workbook {

namespace {

constexpr std::size_t kWindowBytes = 32768;  // what a deflate back-reference can reach

struct Piece {
  std::string input;
  std::size_t input_size = 0;
  std::string dictionary;  // the last kWindowBytes of the input before this piece
  bool last = false;
  bool ends_stream = false;  // the last piece of a stream that ends with the final block
  // Set by the thread that compresses the piece.
  std::string output;
  std::uint32_t crc = 0;
  bool done = false;
  bool failed = false;
};

// A raw deflate stream (no zlib header) for compressing pieces one after another: the workbook's own encoder at
// the workbook's level, zlib at any other.
class Deflater {
 public:
  explicit Deflater(int level) {
    if (level == kWorkbookPartLevel) {
      own_ = std::make_unique<RawDeflater>();
    } else {
      ok_ = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
  }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses `piece` into its output: the piece's own deflate blocks, ended by a sync flush (byte-aligned, so the
  // next piece's blocks can follow) or, for the last piece, by the final block. The output is made in a buffer kept
  // from piece to piece and copied out at its size, so a piece waiting for its turn holds no more than that.
  void compress(Piece& piece) {
    piece.crc =
        static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(piece.input.data()), piece.input.size()));
    if (own_) {
      piece.output.assign(own_->compress(piece.dictionary, piece.input, piece.ends_stream));
      piece.input = std::string();
      return;
    }
    piece.failed =
        !ok_ || deflateReset(&z_) != Z_OK ||
        (!piece.dictionary.empty() && deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(piece.dictionary.data()),
                                                           static_cast<uInt>(piece.dictionary.size())) != Z_OK);
    if (piece.failed) return;
    const int flush = piece.ends_stream ? Z_FINISH : Z_SYNC_FLUSH;
    scratch_.resize(std::max<std::size_t>(scratch_.size(), deflateBound(&z_, piece.input.size()) + 64));
    z_.next_in = reinterpret_cast<Bytef*>(piece.input.data());
    std::size_t in_left = piece.input.size();
    std::size_t produced = 0;
    for (;;) {
      const auto in_step = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
      z_.avail_in = in_step;
      if (produced == scratch_.size()) scratch_.resize(scratch_.size() * 2);
      const auto out_step = static_cast<uInt>(std::min<std::size_t>(scratch_.size() - produced, UINT_MAX));
      z_.next_out = reinterpret_cast<Bytef*>(scratch_.data() + produced);
      z_.avail_out = out_step;
      const int rc = deflate(&z_, in_step == in_left ? flush : Z_NO_FLUSH);
      in_left -= in_step - z_.avail_in;
      produced += out_step - z_.avail_out;
      if (rc == Z_STREAM_ERROR) {
        piece.failed = true;
        return;
      }
      if (rc == Z_STREAM_END) break;
      // A sync flush is complete once every input byte is in and zlib stopped short of the space it was given.
      if (flush == Z_SYNC_FLUSH && in_left == 0 && z_.avail_out > 0) break;
    }
    piece.output.assign(scratch_.data(), produced);
    piece.input = std::string();  // given back at once: pieces wait for their turn to be written
  }

 private:
  std::unique_ptr<RawDeflater> own_;
  z_stream z_{};
  bool ok_ = false;
  std::string scratch_;
};

}  // namespace

struct ParallelDeflate::Impl {
  DeflateSettings settings;
  Sink sink;
  unsigned thread_limit = 1;

  std::string current;  // the piece being filled
  std::string window;   // the last kWindowBytes of the input before `current`
  std::uint32_t crc = 0;
  std::uint64_t input_bytes = 0;
  bool failed = false;
  bool finished = false;

  std::mutex mu;
  std::condition_variable work_ready;
  std::condition_variable piece_done;
  std::deque<std::shared_ptr<Piece>> in_order;  // under mu: pieces handed to the threads, in stream order
  std::deque<std::shared_ptr<Piece>> waiting;   // under mu: those no thread has taken yet
  bool stopping = false;                        // under mu
  std::vector<std::thread> threads;

  Impl(DeflateSettings s, Sink k) : settings(s), sink(std::move(k)) {
    settings.piece_bytes = std::max<std::size_t>(settings.piece_bytes, 1);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    thread_limit = std::min(settings.threads == 0 ? processors : settings.threads, kMaxDeflateThreads);
  }

  ~Impl() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    work_ready.notify_all();
    for (std::thread& t : threads) t.join();
  }

  void work() {
    Deflater deflater(settings.level);
    std::unique_lock lock(mu);
    for (;;) {
      work_ready.wait(lock, [&] { return stopping || !waiting.empty(); });
      if (stopping) return;
      std::shared_ptr<Piece> piece = std::move(waiting.front());
      waiting.pop_front();
      lock.unlock();
      try {
        deflater.compress(*piece);
      } catch (const std::bad_alloc&) {
        piece->failed = true;
      }
      lock.lock();
      piece->done = true;
      piece_done.notify_all();
    }
  }

  // Starts the threads on the first piece that does not end the stream; false when none could be started.
  bool have_threads() {
    if (thread_limit <= 1) return false;
    while (threads.size() < thread_limit) {
      try {
        threads.push_back(start_thread("sokara-deflate", [this] { work(); }));
      } catch (const std::system_error&) {
        break;
      }
    }
    return !threads.empty();
  }

  // Passes a compressed piece to the sink, in stream order.
  void emit(Piece& piece) {
    if (failed) return;
    if (piece.failed) {
      failed = true;
      return;
    }
    crc = static_cast<std::uint32_t>(crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.input_size)));
    input_bytes += piece.input_size;
    if (!sink(piece.output)) failed = true;
    piece.output = std::string();
  }

  // Hands the compressed pieces at the head of the stream to the sink, first waiting until no more than `under_way`
  // pieces are left with the threads.
  void drain(std::size_t under_way) {
    for (;;) {
      std::shared_ptr<Piece> head;
      {
        std::unique_lock lock(mu);
        if (in_order.empty()) return;
        if (in_order.size() > under_way) piece_done.wait(lock, [&] { return in_order.front()->done; });
        if (!in_order.front()->done) return;
        head = std::move(in_order.front());
        in_order.pop_front();
      }
      emit(*head);
    }
  }

  // Sends `current` on its way: to the threads, or compressed here when there are none.
  void dispatch(bool last) {
    auto piece = std::make_shared<Piece>();
    piece->input = std::move(current);
    piece->input_size = piece->input.size();
    piece->dictionary = window;
    piece->last = last;
    piece->ends_stream = last && settings.final_block;
    current = std::string();
    if (piece->input.size() >= kWindowBytes) {
      window.assign(piece->input, piece->input.size() - kWindowBytes, kWindowBytes);
    } else {
      window += piece->input;
      if (window.size() > kWindowBytes) window.erase(0, window.size() - kWindowBytes);
    }
    const bool alone = last && threads.empty();  // the whole stream, or the end of one compressed here
    if (alone || !have_threads()) {
      Deflater(settings.level).compress(*piece);
      drain(0);
      emit(*piece);
      return;
    }
    {
      std::lock_guard lock(mu);
      in_order.push_back(piece);
      waiting.push_back(std::move(piece));
    }
    work_ready.notify_one();
    drain(last ? 0 : 2 * threads.size());
  }
};

ParallelDeflate::ParallelDeflate(DeflateSettings settings, Sink sink)
    : impl_(std::make_unique<Impl>(settings, std::move(sink))) {}

ParallelDeflate::~ParallelDeflate() = default;

bool ParallelDeflate::write(const void* data, std::size_t size) {
  Impl& s = *impl_;
  if (s.failed || s.finished) return false;
  try {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && !s.failed) {
      if (s.current.capacity() < s.settings.piece_bytes) s.current.reserve(s.settings.piece_bytes);
      const std::size_t take = std::min(size, s.settings.piece_bytes - s.current.size());
      s.current.append(bytes, take);
      bytes += take;
      size -= take;
      if (s.current.size() == s.settings.piece_bytes) s.dispatch(false);
    }
  } catch (const std::bad_alloc&) {
    s.failed = true;
  }
  return !s.failed;
}

bool ParallelDeflate::finish() {
  Impl& s = *impl_;
  if (s.failed || s.finished) return false;
  s.finished = true;
  try {
    s.dispatch(true);
  } catch (const std::bad_alloc&) {
    s.failed = true;
  }
  return !s.failed;
}

std::uint32_t ParallelDeflate::crc() const { return impl_->crc; }
std::uint64_t ParallelDeflate::input_bytes() const { return impl_->input_bytes; }
unsigned ParallelDeflate::threads_started() const { return static_cast<unsigned>(impl_->threads.size()); }

}  // namespace sokara::workbook
