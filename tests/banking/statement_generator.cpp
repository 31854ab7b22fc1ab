/*
 * Turns a seed into the text of a bank statement and, beside it, the meaning and line numbers of
 * each transaction in it. The transactions are drawn first as drafts of plain values; then a
 * branch for the layout writes them through one writer, which counts lines as it goes, and the
 * range it answers goes straight into the list of intended lines. All chance comes from one
 * generator shared by these steps, so the order and number of draws are part of the result: a draw
 * added, dropped or moved changes what the same seed gives from there on.
 */
#include "statement_generator.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <set>
#include <string_view>
#include <utility>

namespace sokara::testing {

namespace {

// Keeps one engine so that each choice moves the same sequence on. The C++ standard fixes the
// numbers of mt19937 but not those of uniform_int_distribution, so a seed repeats its statement
// under one standard library and may give another under a different one.
class Draw {
 public:
  explicit Draw(uint32_t seed) : g_(seed) {}
  // Both ends can be drawn, and low must not be above high.
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(g_); }
  // Compares a number from 1 to 100, so 0 never holds and 100 always does.
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    // The list must not be empty, as a size of 0 would ask for a number between 0 and -1. The
    // answer refers into the list, which has to outlive it.
    return from[static_cast<size_t>(between(0, static_cast<int>(from.size()) - 1))];
  }

 private:
  std::mt19937 g_;
};

// Takes values of 0 or more: a minus sign would be counted as a digit and shift the groups.
std::string grouped(long value, char mark) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A mark goes before a digit when the digits still to write make whole groups of three:
    // 1234567 has 7 digits, so marks fall at i = 1 (6 left) and i = 4 (3 left), giving 1.234.567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
    out += digits[i];
  }
  return out;
}

// How a layout writes money: Vietnamese groups ("1.234.567", "1.234.567,00"), English ("1,234,567.00") or plain.
enum class Money { Vietnamese, VietnameseCents, English, EnglishCents, Plain };

std::string money(long value, Money style) {
  switch (style) {
    case Money::Vietnamese:
      return grouped(value, '.');
    case Money::VietnameseCents:
      // Amounts are whole numbers, so the cents are a fixed ending and not computed.
      return grouped(value, '.') + ",00";
    case Money::English:
      return grouped(value, ',');
    case Money::EnglishCents:
      return grouped(value, ',') + ".00";
    case Money::Plain:
      break;
  }
  return std::to_string(value);
}

// A money-out amount as one signed column writes it, in each of the forms banks and sheets use.
std::string negative(long value, Draw& draw) {
  // Takes the amount without its sign. The groups here use a dot whatever money style the layout
  // has.
  switch (draw.between(0, 5)) {
    case 0:
      return "-" + std::to_string(value);
    case 1:
      return "(" + grouped(value, '.') + ")";
    case 2:
      // U+2212, the typographic minus sign, which is three bytes in UTF-8 and not the ASCII
      // hyphen.
      return "\u2212" + std::to_string(value);
    case 3:
      return std::to_string(value) + "-";
    case 4:
      return "(" + std::to_string(value) + ")";
  }
  // Reached by a draw of 5, the one number without a case of its own.
  return "-" + grouped(value, '.');
}

const std::vector<std::string> kParties = {"CÔNG TY TNHH MINH AN", "CTY CP THƯƠNG MẠI HÒA BÌNH", "Nguyễn Văn Đức",
                                           "DNTN Phước Lộc", "CÔNG TY TNHH MTV ĐIỆN LẠNH SÀI GÒN"};

// A description as banks print them: with commas, semicolons, quotes and, where the layout quotes, line breaks.
std::string description(Draw& draw, bool line_breaks) {
  // Party and invoice are drawn before the form is chosen, so they use up their draws even in
  // forms that print neither.
  const std::string party = draw.pick(kParties);
  const int invoice = draw.between(1, 9999999);
  // Without line breaks the draw stops at 6, which keeps the last form, the one holding a newline,
  // out of reach.
  switch (draw.between(0, line_breaks ? 7 : 6)) {
    case 0:
      return fmt::format("CK thanh toán HĐ {:07d} {}", invoice, party);
    case 1:
      return fmt::format("Trả tiền hàng HĐ {}, {} cho {}", invoice, invoice + 1, party);
    case 2:
      return fmt::format("Nhận tiền {}; HĐ {:07d}", party, invoice);
    case 3:
      return fmt::format("Phí quản lý tài khoản tháng {}/2024", draw.between(1, 12));
    case 4:
      return fmt::format("Thu tiền \"đặt cọc\" hợp đồng {}/HĐKT", invoice % 1000);
    case 5:
      return fmt::format("Nộp thuế GTGT quý {}/2024 - MST 0101234567", draw.between(1, 4));
    case 6:
      return "Lãi nhập gốc";
  }
  return fmt::format("IBFT {}\nND: thanh toan HD {:07d}", party, invoice);
}

struct Day {
  int y = 2024, m = 3, d = 1;
  void next(int days) {
    // February has 29 days, as in 2024, the year the dates start in.
    static constexpr int kLength[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    d += days;
    // Carries whole months over: 31 March plus one day is d = 32, which becomes d = 1 and m = 4.
    // The loop also copes with steps longer than a month.
    while (d > kLength[m - 1]) {
      d -= kLength[m - 1];
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  std::string iso() const { return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d); }
  std::string slash() const { return fmt::format("{:02d}/{:02d}/{:04d}", d, m, y); }
  std::string dash() const { return fmt::format("{:02d}-{:02d}-{:04d}", d, m, y); }
};

// Writes records as RFC 4180 does and counts the lines they take.
class Writer {
 public:
  Writer(char separator, std::string line_end, bool quote_all)
      : separator_(separator), line_end_(std::move(line_end)), quote_all_(quote_all) {}

  std::string quoted(const std::string& cell) const {
    // A cell needs quotes when it holds the separator, a quote or a line break; other cells are
    // quoted only if the layout quotes everything.
    const bool needs = quote_all_ || cell.find_first_of(std::string{separator_, '"', '\n', '\r'}) != std::string::npos;
    if (!needs) return cell;
    std::string out = "\"";
    // A quote inside the cell is doubled, so that it does not end the cell.
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  // Writes one record; answers its first and last line.
  std::pair<size_t, size_t> row(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line += separator_;
      line += quoted(cells[i]);
    }
    return raw(line);
  }

  // Writes a line as it stands (cells already joined).
  std::pair<size_t, size_t> raw(const std::string& line) {
    const size_t first = line_;
    text += line + line_end_;
    line_ += static_cast<size_t>(std::count(line.begin(), line.end(), '\n')) + 1;
    return {first, line_ - 1};
  }

  std::string text;
  char separator() const { return separator_; }
  bool quote_all() const { return quote_all_; }

 private:
  char separator_;
  std::string line_end_;
  bool quote_all_;
  size_t line_ = 1;
};

// The money-out and money-in names of a header, as banks print them.
const std::vector<std::pair<std::string, std::string>> kSideNames = {{"Ghi nợ", "Ghi có"},
                                                                     {"PS Nợ", "PS Có"},
                                                                     {"Số tiền rút", "Số tiền gửi"},
                                                                     {"Tiền chi", "Tiền thu"},
                                                                     {"Giảm", "Tăng"},
                                                                     {"Dr", "Cr"},
                                                                     {"Debit", "Credit"},
                                                                     {"Nợ", "Có"},
                                                                     {"Rút ra", "Gửi vào"},
                                                                     {"Withdrawal", "Deposit"},
                                                                     {"Money out", "Money in"},
                                                                     {"Phát sinh nợ", "Phát sinh có"},
                                                                     {"SỐ TIỀN GHI NỢ", "SỐ TIỀN GHI CÓ"},
                                                                     {"So tien no (VND)", "So tien co (VND)"}};

// One transaction about to be written.
struct Draft {
  Day day;
  std::string description;
  long out = 0;
  long in = 0;
  long balance = 0;
  std::string reference;
  int damage = 0;  // 0: none; 1: amount in words; 2: no such day; 3: a separator outside quotes in the description
};

}  // namespace

GeneratedStatement generate_statement(StatementLayout layout, uint32_t seed, int count, bool damage) {
  // The layout's place in its enum is mixed into the seed, so one seed gives each layout its own
  // sequence. Reordering the enum therefore changes the statements drawn.
  Draw draw(seed * 7919u + static_cast<uint32_t>(layout));
  using L = StatementLayout;
  const bool plain = layout == L::PlainFourColumns || layout == L::PlainFiveColumns || layout == L::PlainSixColumns;
  const char separator = layout == L::ExcelTwoRowHeader || layout == L::PlainSixColumns     ? '\t'
                         : layout == L::SemicolonWithTitle || layout == L::PlainFourColumns ? ';'
                                                                                            : ',';
  // The three layouts named here take CRLF without using a draw, because the test stops before
  // reaching chance; the others toss for it.
  const std::string line_end =
      layout == L::SemicolonWithTitle || layout == L::ExcelTwoRowHeader || layout == L::EnglishQuoted || draw.chance(50)
          ? "\r\n"
          : "\n";
  Writer w(separator, line_end, layout == L::EnglishQuoted);
  GeneratedStatement out;
  // Set directly on the text and not through raw, so the byte-order mark takes up no line number.
  if (layout == L::EnglishQuoted) w.text = "\xEF\xBB\xBF";

  // The transactions, drawn first: a running balance that never falls below 0, dates that move on.
  std::vector<Draft> drafts;
  Day day;
  long balance = 500'000'000;
  // Picks three different places from 2 to count - 1, so the first two transactions stay readable.
  // A count above 6 leaves at least five places to pick from, which lets the loop end; with 6 or
  // fewer nothing is damaged, even when damage is asked for.
  std::set<int> damaged;
  while (damage && damaged.size() < 3 && count > 6) damaged.insert(draw.between(2, count - 1));
  for (int i = 0; i < count; ++i) {
    Draft d;
    day.next(draw.between(0, 1));
    d.day = day;
    d.description = description(draw, !plain || layout == L::PlainFiveColumns);
    // At least 1,000, so an amount is never 0 and a draft has exactly one side that is not 0. The
    // branches below rely on this when they test d.out to tell money out from money in.
    const long amount = 1000L * draw.between(1, 900'000) + (draw.chance(20) ? draw.between(1, 999) : 0);
    // A payment larger than the balance becomes a receipt: 700,000,000 against the opening
    // 500,000,000 is written as money in.
    if (draw.chance(55) && amount <= balance) {
      d.out = amount;
      balance -= amount;
    } else {
      d.in = amount;
      balance += amount;
    }
    d.balance = balance;
    // Month and day make a three-digit number, such as 3 * 31 + 1 = 94, written 094, for 1 March.
    // The last six digits are drawn without a check for repeats.
    d.reference = fmt::format("FT24{:03d}{:06d}", day.m * 31 + day.d, draw.between(0, 999999));
    if (damaged.contains(i)) d.damage = draw.between(1, 3);
    drafts.push_back(std::move(d));
  }

  const Money style = layout == L::EnglishQuoted       ? Money::EnglishCents
                      : layout == L::PlainSixColumns   ? Money::VietnameseCents
                      : layout == L::PlainFiveColumns  ? Money::Plain
                      : layout == L::ExcelTwoRowHeader ? (draw.chance(50) ? Money::English : Money::Vietnamese)
                                                       : Money::Vietnamese;
  // Drawn for each layout, also for those that print other names or no header, so it is part of
  // their sequence too.
  const auto [out_name, in_name] = draw.pick(kSideNames);
  // A shifted description: the text goes on after a separator written outside any quote.
  const auto written_description = [&](const Draft& d) {
    // The byte 0x01 appears in none of the descriptions, so it can mark the place to break the
    // cell. It is cut off when the line is joined and never reaches the text.
    return d.damage == 3 ? d.description + "\x01" : d.description;
  };
  // Joins cells as Writer::row does, except for a marked cell, which comes out as two fields. The
  // record then has one field more than its layout's columns, which is the damage wanted.
  const auto cells_to_line = [&](std::vector<std::string> cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line += w.separator();
      const size_t mark = cells[i].find('\x01');
      if (mark == std::string::npos) {
        line += w.quoted(cells[i]);
      } else {
        std::string head = cells[i].substr(0, mark);
        // The first part quoted as it needs, then the separator and the rest of the text outside the quotes.
        for (char& c : head) c = c == w.separator() ? ' ' : c;
        line += w.quoted(head) + w.separator() + "chi nhánh Hà Nội";
      }
    }
    return line;
  };
  const auto amount_text = [&](const Draft& d, long value) {
    // The side that is 0 keeps its normal form, so the words replace only the amount that counts.
    return d.damage == 1 && value != 0 ? std::string("không rõ") : money(value, style);
  };
  const auto date_text = [&](const Draft& d, std::string written) {
    // An odd day gives 31/02 and an even one 30/02, neither of which exists. Only the cell passed
    // through here is spoiled; a value date in the same record stays real.
    return d.damage == 2 ? fmt::format("{}/02/{}", 30 + d.day.d % 2, d.day.y) : written;
  };
  const auto intended = [&](const Draft& d, std::pair<size_t, size_t> lines, bool with_balance) {
    // Values go in by position and must follow the member order of IntendedLine. The date is the
    // true one even where the text shows an impossible one, and the balance is 0 where the layout
    // has no column for it.
    IntendedLine line{d.day.iso(),
                      d.description,
                      static_cast<double>(d.out),
                      static_cast<double>(d.in),
                      with_balance ? static_cast<double>(d.balance) : 0.0,
                      lines.first,
                      lines.second,
                      d.damage != 0};
    if (d.damage == 3) {
      // What the line would have meant is of no use: it is to be named, not stored.
      line.dien_giai.clear();
    }
    out.lines.push_back(std::move(line));
  };

  switch (layout) {
    case L::SemicolonWithTitle: {
      w.raw("NGÂN HÀNG TMCP NGOẠI THƯƠNG VIỆT NAM");
      w.raw("SAO KÊ TÀI KHOẢN;;;;;;");
      w.raw("Số tài khoản: 0071000123456;;Loại tiền: VND;;;;");
      w.raw("Từ ngày: 01/03/2024;;Đến ngày: 30/04/2024;;;;");
      w.raw("");
      w.row({"STT", "Ngày GD", "Số CT", "Diễn giải", out_name, in_name, "Số dư"});
      w.row({"", "", "", "Số dư đầu kỳ", "", "", money(500'000'000, style)});
      long total_out = 0, total_in = 0;
      for (size_t i = 0; i < drafts.size(); ++i) {
        const Draft& d = drafts[i];
        total_out += d.out;
        total_in += d.in;
        const auto lines = w.raw(cells_to_line({std::to_string(i + 1), date_text(d, d.day.slash()), d.reference,
                                                written_description(d), d.out ? amount_text(d, d.out) : "",
                                                d.in ? amount_text(d, d.in) : "", money(d.balance, style)}));
        intended(d, lines, true);
      }
      w.row({"", "", "", "Tổng cộng", money(total_out, style), money(total_in, style), ""});
      w.row({"", "", "", "Số dư cuối kỳ", "", "", money(balance, style)});
      break;
    }
    case L::ExcelTwoRowHeader: {
      const std::vector<std::string> spans = {"Phát sinh", "Số tiền", "Số tiền (VND)", "Số phát sinh"};
      const std::vector<std::pair<std::string, std::string>> lower = {
          {"Nợ", "Có"}, {"Ghi nợ", "Ghi có"}, {"Rút", "Gửi"}, {"Debit", "Credit"}, {"Giảm", "Tăng"}};
      const auto [lower_out, lower_in] = draw.pick(lower);
      w.raw("SAO KÊ CHI TIẾT TÀI KHOẢN\t\t\t\t\t\t\t\t");
      w.raw("Tài khoản: 0071000123456 - CÔNG TY TNHH ABC\t\t\t\t\t\t\t\t");
      w.raw("Kỳ sao kê: 01/03/2024 - 30/04/2024\t\t\t\t\t\t\t\t");
      // The drawn name stands over two columns, so an empty cell follows it, and the row below
      // puts the two side names under that pair.
      w.row({"STT", "Ngày hạch toán", "Ngày giá trị", "Số tham chiếu", "Diễn giải", draw.pick(spans), "", "Số dư",
             "Ghi chú"});
      w.row({"", "", "", "", "", lower_out, lower_in, "", ""});
      for (size_t i = 0; i < drafts.size(); ++i) {
        const Draft& d = drafts[i];
        Day value = d.day;
        // The value date falls up to two days after posting. The list keeps the posting date, so a
        // reader that takes the wrong date column shows up.
        value.next(draw.between(0, 2));
        const std::string posted = fmt::format("{} {:02d}:{:02d}:{:02d}", d.day.slash(), draw.between(0, 23),
                                               draw.between(0, 59), draw.between(0, 59));
        const auto lines = w.raw(cells_to_line({std::to_string(i + 1), date_text(d, posted), value.slash(), d.reference,
                                                written_description(d), d.out ? amount_text(d, d.out) : "",
                                                d.in ? amount_text(d, d.in) : "", money(d.balance, style), ""}));
        intended(d, lines, true);
      }
      break;
    }
    case L::SignedWithBalance: {
      w.row(draw.chance(50)
                ? std::vector<std::string>{"Ngày giao dịch", "Mã giao dịch", "Nội dung", "Số tiền", "Số dư"}
                : std::vector<std::string>{"NGAY GIAO DICH", "MA GIAO DICH", "NOI DUNG", "SO TIEN", "SO DU"});
      for (const Draft& d : drafts) {
        std::string amount = d.out ? negative(d.out, draw) : (draw.chance(50) ? "+" : "") + money(d.in, style);
        // Set after the amount is drawn, since this layout does not go through amount_text; the
        // draws stay the same with or without the words.
        if (d.damage == 1) amount = "không rõ";
        const bool iso = draw.chance(50);
        const auto lines = w.raw(cells_to_line({date_text(d, iso ? d.day.iso() : d.day.slash()), d.reference,
                                                written_description(d), amount, money(d.balance, style)}));
        intended(d, lines, true);
      }
      break;
    }
    case L::EnglishQuoted: {
      w.row({"Transaction Date", "Value Date", "Reference No.", "Description", "Debit", "Credit", "Balance"});
      for (const Draft& d : drafts) {
        // The unused side is left empty or written as 0.00, and both mean no amount.
        const std::string none = draw.chance(50) ? "" : "0.00";
        const auto lines = w.raw(cells_to_line({date_text(d, d.day.slash()), d.day.slash(), d.reference,
                                                written_description(d), d.out ? amount_text(d, d.out) : none,
                                                d.in ? amount_text(d, d.in) : none, money(d.balance, style)}));
        intended(d, lines, true);
      }
      break;
    }
    case L::DebitCreditMarker: {
      const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> markers = {
          {"Nợ/Có", {"N", "C"}},
          {"D/C", {"D", "C"}},
          {"Loại GD", {"Ghi nợ", "Ghi có"}},
          {"Dr/Cr", {"DR", "CR"}},
          {"Debit/Credit", {"Debit", "Credit"}}};
      const auto& [marker_name, sides] = draw.pick(markers);
      w.row({"STT", "Ngày giao dịch", "Ngày hiệu lực", "Số tham chiếu", "Diễn giải", "Số tiền", marker_name, "Số dư"});
      long total = 0;
      for (size_t i = 0; i < drafts.size(); ++i) {
        const Draft& d = drafts[i];
        // One of the two is 0, so the sum is the amount itself, and the marker column alone tells
        // its side.
        total += d.out + d.in;
        const auto lines = w.raw(cells_to_line({std::to_string(i + 1), date_text(d, d.day.slash()), d.day.slash(),
                                                d.reference, written_description(d), amount_text(d, d.out + d.in),
                                                d.out ? sides.first : sides.second, money(d.balance, style)}));
        intended(d, lines, true);
      }
      w.row({"", "", "", "", "Tổng phát sinh", money(total, style), "", ""});
      break;
    }
    case L::PlainFourColumns: {
      for (const Draft& d : drafts) {
        std::string amount = d.out ? (draw.chance(50) ? "-" + money(d.out, style) : negative(d.out, draw))
                                   : (draw.chance(30) ? "+" : "") + money(d.in, style);
        if (d.damage == 1) amount = "không rõ";
        const auto lines =
            w.raw(cells_to_line({date_text(d, d.day.slash()), d.reference, written_description(d), amount}));
        intended(d, lines, false);
      }
      break;
    }
    case L::PlainFiveColumns:
    case L::PlainSixColumns: {
      const bool six = layout == L::PlainSixColumns;
      for (const Draft& d : drafts) {
        std::vector<std::string> cells = {date_text(d, six ? d.day.dash() : d.day.iso()), d.reference,
                                          written_description(d), amount_text(d, d.out), amount_text(d, d.in)};
        if (six) cells.push_back(money(d.balance, style));
        // Both amount columns are filled, with 0 on the unused side; only the six-column form
        // passes on its balance.
        intended(d, w.raw(cells_to_line(cells)), six);
      }
      break;
    }
  }
  out.text = std::move(w.text);
  return out;
}

}  // namespace sokara::testing
