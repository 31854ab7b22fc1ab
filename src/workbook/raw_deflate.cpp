#include "workbook/raw_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/byte_words.h"

namespace sokara::workbook {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit writer stores 64-bit words as deflate's bytes");

constexpr std::size_t kWindowBytes = 32768;  // what a deflate back-reference can reach
constexpr std::size_t kMinMatch = 4;         // what a match must share at least (deflate's own minimum is 3)
constexpr unsigned kHashedBytes = 5;         // the sequences the table finds: fewer, longer matches than of 4
constexpr std::size_t kMaxMatch = 258;
constexpr unsigned kHashBits = 16;
constexpr std::size_t kBlockSymbols = std::size_t{1} << 15;  // symbols under one set of codes
constexpr std::size_t kStoredMax = 65535;                    // bytes of one stored block
// Positions in the hash table stay below 2^31 (kSpanBytes twice), far enough below kEmpty that the distance to it (in
// 32-bit arithmetic) is never one a back-reference can have.
constexpr std::size_t kSpanBytes = std::size_t{1} << 30;
constexpr std::uint32_t kEmpty = 0xC0000000u;
constexpr std::size_t kSlack = 8;  // zeros after the input, so that 8-byte reads near its end stay in the window

constexpr int kLitLenCodes = 286;
constexpr int kDistCodes = 30;
constexpr int kCodeLengthCodes = 19;
constexpr unsigned kEndOfBlock = 256;
constexpr std::uint32_t kMatchFlag = 0x80000000u;  // a symbol: kMatchFlag | (length - 3) << 16 | (distance - 1)

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, kCodeLengthCodes> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Code {
  std::uint16_t bits = 0;  // reversed, so that it is written lowest bit first
  std::uint8_t length = 0;
};

constexpr std::uint16_t reversed(unsigned code, unsigned length) {
  unsigned out = 0;
  for (unsigned i = 0; i < length; ++i) out |= ((code >> i) & 1u) << (length - 1 - i);
  return static_cast<std::uint16_t>(out);
}

// Canonical codes (RFC 1951 3.2.2) from their lengths.
constexpr void canonical_codes(const std::uint8_t* lengths, int n, Code* codes) {
  std::array<unsigned, 16> count{}, next{};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  unsigned code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int i = 0; i < n; ++i) {
    const unsigned len = lengths[i];
    codes[i] = len == 0 ? Code{} : Code{reversed(next[len]++, len), static_cast<std::uint8_t>(len)};
  }
}

struct Tables {
  std::array<std::uint8_t, 256> length_code{};  // by length - 3: the index of its length code (257 + index)
  std::array<std::uint8_t, 512> dist_code{};    // by distance - 1 below 256, then from 256 by (distance - 1) >> 7
  std::array<std::uint8_t, 288> fixed_litlen_lengths{};
  std::array<Code, 288> fixed_litlen{};
  std::array<std::uint8_t, kDistCodes> fixed_dist_lengths{};
  std::array<Code, kDistCodes> fixed_dist{};
};

constexpr Tables make_tables() {
  Tables t;
  for (unsigned c = 0; c < 28; ++c) {
    for (unsigned len = kLengthBase[c]; len < kLengthBase[c] + (1u << kLengthExtra[c]) && len < 258; ++len) {
      t.length_code[len - 3] = static_cast<std::uint8_t>(c);
    }
  }
  t.length_code[255] = 28;  // 258 has a code of its own
  for (unsigned c = 0; c < kDistCodes; ++c) {
    for (unsigned d = kDistBase[c]; d < kDistBase[c] + (1u << kDistExtra[c]); ++d) {
      const unsigned d1 = d - 1;
      if (d1 < 256) {
        t.dist_code[d1] = static_cast<std::uint8_t>(c);
      } else {
        t.dist_code[256 + (d1 >> 7)] = static_cast<std::uint8_t>(c);
      }
    }
  }
  for (int i = 0; i < 288; ++i) t.fixed_litlen_lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  canonical_codes(t.fixed_litlen_lengths.data(), 288, t.fixed_litlen.data());
  t.fixed_dist_lengths.fill(5);
  canonical_codes(t.fixed_dist_lengths.data(), kDistCodes, t.fixed_dist.data());
  return t;
}

constexpr Tables kTables = make_tables();

inline unsigned dist_code(unsigned d1) { return d1 < 256 ? kTables.dist_code[d1] : kTables.dist_code[256 + (d1 >> 7)]; }

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The hash of the kHashedBytes bytes that begin `v` (8 bytes read at a position).
inline std::uint32_t hash_of(std::uint64_t v) {
  return static_cast<std::uint32_t>(((v << (64 - 8 * kHashedBytes)) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

// How far the bytes at `a` and `b` agree, from kMinMatch (which they are known to share) up to `max`.
inline std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t max) {
  std::size_t len = kMinMatch;
  while (len + 8 <= max) {
    const std::uint64_t differ = byte_words::load(a + len) ^ byte_words::load(b + len);
    if (differ != 0) return len + (static_cast<std::size_t>(std::countr_zero(differ)) >> 3);
    len += 8;
  }
  while (len < max && a[len] == b[len]) ++len;
  return len;
}

// Code lengths of at most `limit` bits for the `n` symbols counted in `freq` (0 for a symbol never used): an optimal
// prefix code (Moffat and Katajainen's in-place computation over the symbols sorted by count), its longest codes then
// shortened until the lengths again describe a complete code. At least two symbols get a code, so that every code
// is complete, as inflate requires of code-length codes.
template <std::size_t N>
void code_lengths(const std::uint32_t* freq, int n, unsigned limit, std::array<std::uint8_t, N>& lengths) {
  struct Leaf {
    std::uint32_t key;  // the count, then a parent's index, then the depth
    std::uint16_t symbol;
  };
  std::array<Leaf, N> a;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    lengths[i] = 0;
    if (freq[i] != 0) a[used++] = {freq[i], static_cast<std::uint16_t>(i)};
  }
  for (int i = 0; used < 2; ++i) {
    if (freq[i] == 0) a[used++] = {1, static_cast<std::uint16_t>(i)};
  }
  std::sort(a.begin(), a.begin() + used, [](const Leaf& x, const Leaf& y) { return x.key < y.key; });

  // The tree's internal nodes are made in place: a[next] takes the sum of the two smallest roots and leaves.
  a[0].key += a[1].key;
  int root = 0, leaf = 2;
  for (int next = 1; next < used - 1; ++next) {
    if (leaf >= used || a[root].key < a[leaf].key) {
      a[next].key = a[root].key;
      a[root++].key = static_cast<std::uint32_t>(next);
    } else {
      a[next].key = a[leaf++].key;
    }
    if (leaf >= used || (root < next && a[root].key < a[leaf].key)) {
      a[next].key += a[root].key;
      a[root++].key = static_cast<std::uint32_t>(next);
    } else {
      a[next].key += a[leaf++].key;
    }
  }
  // Each internal node's depth from its parent's, then the leaves' depths, deepest first.
  a[used - 2].key = 0;
  for (int next = used - 3; next >= 0; --next) a[next].key = a[a[next].key].key + 1;
  int available = 1, taken = 0, depth = 0;
  root = used - 2;
  int next = used - 1;
  while (available > 0) {
    while (root >= 0 && static_cast<int>(a[root].key) == depth) {
      ++taken;
      --root;
    }
    while (available > taken) {
      a[next--].key = static_cast<std::uint32_t>(depth);
      --available;
    }
    available = 2 * taken;
    ++depth;
    taken = 0;
  }

  std::array<unsigned, 33> count{};
  for (int i = 0; i < used; ++i) ++count[std::min<std::uint32_t>(a[i].key, 32)];
  for (unsigned len = limit + 1; len <= 32; ++len) {
    count[limit] += count[len];
    count[len] = 0;
  }
  std::uint32_t total = 0;
  for (unsigned len = 1; len <= limit; ++len) total += count[len] << (limit - len);
  while (total != (1u << limit)) {  // over-full: one code of the longest moves under a shorter one
    --count[limit];
    for (unsigned len = limit - 1; len > 0; --len) {
      if (count[len] != 0) {
        --count[len];
        count[len + 1] += 2;
        break;
      }
    }
    --total;
  }
  // a[] is sorted by count, rarest first: the most used symbols take the shortest codes.
  int j = used;
  for (unsigned len = 1; len <= limit; ++len) {
    for (unsigned k = count[len]; k > 0; --k) lengths[a[--j].symbol] = static_cast<std::uint8_t>(len);
  }
}

// Bits written lowest first into a buffer with room for them and 8 bytes more.
struct BitWriter {
  std::uint8_t* out;
  std::uint64_t bits;
  unsigned count;  // below 8 after flush(); put() takes at most 56 bits between flushes

  void put(std::uint32_t value, unsigned n) {
    bits |= static_cast<std::uint64_t>(value) << count;
    count += n;
  }
  void put(Code code) { put(code.bits, code.length); }
  void flush() {
    std::memcpy(out, &bits, sizeof bits);
    const unsigned bytes = count >> 3;
    out += bytes;
    bits = bytes == 8 ? 0 : bits >> (bytes * 8);
    count &= 7;
  }
  void align() {
    put(0, (8 - count % 8) % 8);
    flush();
  }
};

// The code-length alphabet's rendering of a block's code lengths: symbols 0-15, 16 (repeat the last 3-6 times, 2
// extra bits), 17 (3-10 zeros, 3 bits) and 18 (11-138 zeros, 7 bits).
struct LengthRun {
  std::uint8_t symbol;
  std::uint8_t extra;
};
constexpr std::array<unsigned, kCodeLengthCodes> kCodeLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 2, 3, 7};

int run_lengths(const std::uint8_t* lengths, int n, LengthRun* runs) {
  int count = 0;
  for (int i = 0; i < n;) {
    const std::uint8_t value = lengths[i];
    int same = 1;
    while (i + same < n && lengths[i + same] == value) ++same;
    i += same;
    if (value == 0) {
      while (same >= 11) {
        const int take = std::min(same, 138);
        runs[count++] = {18, static_cast<std::uint8_t>(take - 11)};
        same -= take;
      }
      if (same >= 3) {
        runs[count++] = {17, static_cast<std::uint8_t>(same - 3)};
        same = 0;
      }
    } else {
      runs[count++] = {value, 0};
      --same;
      while (same >= 3) {
        const int take = std::min(same, 6);
        runs[count++] = {16, static_cast<std::uint8_t>(take - 3)};
        same -= take;
      }
    }
    while (same-- > 0) runs[count++] = {value, 0};
  }
  return count;
}

}  // namespace

RawDeflater::RawDeflater()
    : head_(std::size_t{1} << kHashBits, kEmpty),
      symbols_(kBlockSymbols),
      litlen_freq_(kLitLenCodes),
      dist_freq_(kDistCodes) {}

std::uint8_t* RawDeflater::reserve(std::size_t bytes) {
  const std::size_t need = out_size_ + bytes + 16;
  if (out_.size() < need) out_.resize(std::max(need, out_.size() * 2));
  return out_.data() + out_size_;
}

std::string_view RawDeflater::compress(std::string_view dictionary, std::string_view input, bool final) {
  out_size_ = 0;
  bits_ = 0;
  bit_count_ = 0;
  if (dictionary.size() > kWindowBytes) dictionary.remove_prefix(dictionary.size() - kWindowBytes);
  // Long inputs go in spans, each with the window before it as its dictionary, so that positions fit in 32 bits.
  for (std::size_t done = 0; done < input.size();) {
    const std::size_t take = std::min(kSpanBytes, input.size() - done);
    const std::string_view before = done == 0 ? dictionary : input.substr(done - kWindowBytes, kWindowBytes);
    window_.resize(before.size() + take + kSlack);
    // An empty view (no dictionary) may hold no pointer at all, which memcpy must not be given.
    if (!before.empty()) std::memcpy(window_.data(), before.data(), before.size());
    std::memcpy(window_.data() + before.size(), input.data() + done, take);
    std::memset(window_.data() + before.size() + take, 0, kSlack);
    done += take;
    compress_span(before.size(), before.size() + take, final && done == input.size());
  }
  BitWriter w{reserve(16), bits_, bit_count_};
  if (input.empty() && final) {
    w.put(1, 1);  // the final block, of fixed codes, holding its end alone
    w.put(1, 2);
    w.put(kTables.fixed_litlen[kEndOfBlock]);
  }
  if (!final) {  // an empty stored block, which ends on a byte boundary
    w.put(0, 3);
    w.align();
    w.put(0xFFFF0000u, 32);
  }
  w.align();
  out_size_ = static_cast<std::size_t>(w.out - out_.data());
  bits_ = 0;
  bit_count_ = 0;
  return {reinterpret_cast<const char*>(out_.data()), out_size_};
}

void RawDeflater::compress_span(std::size_t from, std::size_t to, bool final) {
  const std::uint8_t* const w = window_.data();
  std::uint32_t* const head = head_.data();
  // Positions are counted from base_, which moves past the window (and a window more) after each span, so that what
  // the table holds of earlier spans is too far back to be taken, and the table is cleared only when base_ wraps.
  if (base_ + to > kSpanBytes) {
    std::fill(head_.begin(), head_.end(), kEmpty);
    base_ = 0;
  }
  const auto base = static_cast<std::uint32_t>(base_);
  base_ += to + kWindowBytes + 1;
  // The dictionary's sequences: all of them for a piece of any size, the last few for a short one.
  for (std::size_t i = from - std::min(from, 16 * (to - from) + 64); i < from; ++i) {
    head[hash_of(byte_words::load(w + i))] = base + static_cast<std::uint32_t>(i);
  }
  std::fill(litlen_freq_.begin(), litlen_freq_.end(), 0);
  std::fill(dist_freq_.begin(), dist_freq_.end(), 0);
  std::uint32_t* const symbols = symbols_.data();
  std::uint32_t* const litlen_freq = litlen_freq_.data();
  std::uint32_t* const dist_freq = dist_freq_.data();
  std::size_t n = 0;
  std::size_t block_from = from;
  std::size_t p = from;
  while (p < to) {
    bool matched = false;
    if (p + kMinMatch <= to) {
      const std::uint64_t ahead = byte_words::load(w + p);
      const auto v = static_cast<std::uint32_t>(ahead);
      std::uint32_t* const slot = head + hash_of(ahead);
      const std::uint32_t candidate = *slot;
      const std::uint32_t here = base + static_cast<std::uint32_t>(p);
      *slot = here;
      const std::uint32_t distance = here - candidate;
      if (distance - 1 < kWindowBytes && load32(w + p - distance) == v) {
        const std::size_t len = match_length(w + p - distance, w + p, std::min(kMaxMatch, to - p));
        symbols[n++] = kMatchFlag | static_cast<std::uint32_t>(len - 3) << 16 | (distance - 1);
        ++litlen_freq[257 + kTables.length_code[len - 3]];
        ++dist_freq[dist_code(distance - 1)];
        // The sequences that end the match, where the next one is most likely to look.
        const std::size_t end = p + len;
        if (end + kMinMatch <= to) {
          for (std::size_t q = std::max(p + 1, end - 2); q < end; ++q) {
            head[hash_of(byte_words::load(w + q))] = base + static_cast<std::uint32_t>(q);
          }
        }
        p = end;
        matched = true;
      }
    }
    if (!matched) {
      symbols[n++] = w[p];
      ++litlen_freq[w[p]];
      ++p;
    }
    if (n == kBlockSymbols) {
      symbol_count_ = n;
      write_block(block_from, p, final && p == to);
      n = 0;
      block_from = p;
      std::fill(litlen_freq_.begin(), litlen_freq_.end(), 0);
      std::fill(dist_freq_.begin(), dist_freq_.end(), 0);
    }
  }
  if (n > 0) {
    symbol_count_ = n;
    write_block(block_from, to, final);
  }
}

// Writes the block of the symbols gathered for window_[from, to) in whichever form is smallest: dynamic codes, fixed
// codes, or the bytes stored as they are.
void RawDeflater::write_block(std::size_t from, std::size_t to, bool last) {
  litlen_freq_[kEndOfBlock] = 1;
  std::array<std::uint8_t, kLitLenCodes> litlen_lengths;
  std::array<std::uint8_t, kDistCodes> dist_lengths;
  code_lengths(litlen_freq_.data(), kLitLenCodes, 15, litlen_lengths);
  code_lengths(dist_freq_.data(), kDistCodes, 15, dist_lengths);
  int hlit = kLitLenCodes;
  while (hlit > 257 && litlen_lengths[hlit - 1] == 0) --hlit;
  int hdist = kDistCodes;
  while (hdist > 1 && dist_lengths[hdist - 1] == 0) --hdist;

  std::array<std::uint8_t, kLitLenCodes + kDistCodes> all_lengths;
  std::copy_n(litlen_lengths.begin(), hlit, all_lengths.begin());
  std::copy_n(dist_lengths.begin(), hdist, all_lengths.begin() + hlit);
  std::array<LengthRun, kLitLenCodes + kDistCodes> runs;
  const int run_count = run_lengths(all_lengths.data(), hlit + hdist, runs.data());
  std::array<std::uint32_t, kCodeLengthCodes> cl_freq{};
  for (int i = 0; i < run_count; ++i) ++cl_freq[runs[i].symbol];
  std::array<std::uint8_t, kCodeLengthCodes> cl_lengths;
  code_lengths(cl_freq.data(), kCodeLengthCodes, 7, cl_lengths);
  int hclen = kCodeLengthCodes;
  while (hclen > 4 && cl_lengths[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  std::uint64_t extra_bits = 0, dynamic_bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(hclen), fixed_bits = 3;
  for (int i = 0; i < kCodeLengthCodes; ++i) {
    dynamic_bits += static_cast<std::uint64_t>(cl_freq[i]) * (cl_lengths[i] + kCodeLengthExtra[i]);
  }
  for (int i = 0; i < kLitLenCodes; ++i) {
    dynamic_bits += static_cast<std::uint64_t>(litlen_freq_[i]) * litlen_lengths[i];
    fixed_bits += static_cast<std::uint64_t>(litlen_freq_[i]) * kTables.fixed_litlen_lengths[i];
    if (i > 256) extra_bits += static_cast<std::uint64_t>(litlen_freq_[i]) * kLengthExtra[i - 257];
  }
  for (int i = 0; i < kDistCodes; ++i) {
    dynamic_bits += static_cast<std::uint64_t>(dist_freq_[i]) * dist_lengths[i];
    fixed_bits += static_cast<std::uint64_t>(dist_freq_[i]) * 5;
    extra_bits += static_cast<std::uint64_t>(dist_freq_[i]) * kDistExtra[i];
  }
  dynamic_bits += extra_bits;
  fixed_bits += extra_bits;
  const std::size_t bytes = to - from;
  const std::size_t stored_blocks = std::max<std::size_t>(1, (bytes + kStoredMax - 1) / kStoredMax);
  const std::uint64_t stored_bits = 8 * (static_cast<std::uint64_t>(bytes) + 5 * stored_blocks) + 7;

  if (stored_bits <= std::min(dynamic_bits, fixed_bits)) {
    BitWriter w{reserve(bytes + 5 * stored_blocks), bits_, bit_count_};
    std::size_t at = from;
    for (std::size_t b = 0; b < stored_blocks; ++b) {
      const auto len = static_cast<std::uint32_t>(std::min(kStoredMax, to - at));
      w.put(last && b + 1 == stored_blocks ? 1 : 0, 3);
      w.align();
      w.put(len | (~len & 0xFFFFu) << 16, 32);
      w.flush();
      std::memcpy(w.out, window_.data() + at, len);
      w.out += len;
      at += len;
    }
    out_size_ = static_cast<std::size_t>(w.out - out_.data());
    bits_ = w.bits;
    bit_count_ = w.count;
    return;
  }

  const bool fixed = fixed_bits <= dynamic_bits;
  std::array<Code, 288> litlen_codes;
  std::array<Code, kDistCodes> dist_codes;
  if (fixed) {
    litlen_codes = kTables.fixed_litlen;
    dist_codes = kTables.fixed_dist;
  } else {
    canonical_codes(litlen_lengths.data(), kLitLenCodes, litlen_codes.data());
    canonical_codes(dist_lengths.data(), kDistCodes, dist_codes.data());
  }
  BitWriter w{reserve(static_cast<std::size_t>((fixed ? fixed_bits : dynamic_bits) / 8 + 8)), bits_, bit_count_};
  w.put(last ? 1 : 0, 1);
  w.put(fixed ? 1 : 2, 2);
  if (!fixed) {
    std::array<Code, kCodeLengthCodes> cl_codes;
    canonical_codes(cl_lengths.data(), kCodeLengthCodes, cl_codes.data());
    w.put(static_cast<std::uint32_t>(hlit - 257), 5);
    w.put(static_cast<std::uint32_t>(hdist - 1), 5);
    w.put(static_cast<std::uint32_t>(hclen - 4), 4);
    w.flush();
    for (int i = 0; i < hclen; ++i) {
      w.put(cl_lengths[kCodeLengthOrder[i]], 3);
      w.flush();
    }
    for (int i = 0; i < run_count; ++i) {
      w.put(cl_codes[runs[i].symbol]);
      w.put(runs[i].extra, kCodeLengthExtra[runs[i].symbol]);
      w.flush();
    }
  }
  const std::uint32_t* const symbols = symbols_.data();
  for (std::size_t i = 0; i < symbol_count_; ++i) {
    const std::uint32_t s = symbols[i];
    if ((s & kMatchFlag) == 0) {
      w.put(litlen_codes[s]);
    } else {
      const unsigned len3 = (s >> 16) & 0xFFu;
      const unsigned d1 = s & 0x7FFFu;
      const unsigned lc = kTables.length_code[len3];
      w.put(litlen_codes[257 + lc]);
      w.put(len3 + 3 - kLengthBase[lc], kLengthExtra[lc]);
      const unsigned dc = dist_code(d1);
      w.put(dist_codes[dc]);
      w.put(d1 + 1 - kDistBase[dc], kDistExtra[dc]);
    }
    w.flush();
  }
  w.put(litlen_codes[kEndOfBlock]);
  w.flush();
  out_size_ = static_cast<std::size_t>(w.out - out_.data());
  bits_ = w.bits;
  bit_count_ = w.count;
}

}  // namespace sokara::workbook
