/*
 * Runs a table of tax codes through three functions: one drops white space, the other two turn the
 * raw input into file names. All three get the same untouched input, so the file names still show
 * a mark where the first function removed a blank.
 */
#include "books/tax_code.h"

#include <gtest/gtest.h>

#include <string>

namespace sokara::books {
namespace {

struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  std::string name;
  std::string input;
  std::string normalised;  // chuan_hoa_mst
  // Keeps a dash where snapshot has an underscore: "0101234567-001" against "0101234567_001".
  std::string safe;        // ten_file_an_toan
  std::string snapshot;    // ten_file_mst
};

class TaxCode : public ::testing::TestWithParam<Case> {};

TEST_P(TaxCode, NormalisesAndFormsFileNames) {
  const Case& c = GetParam();
  EXPECT_EQ(chuan_hoa_mst(c.input), c.normalised);
  EXPECT_EQ(ten_file_an_toan(c.input), c.safe);
  EXPECT_EQ(ten_file_mst(c.input), c.snapshot);
}

// Replacement goes by character, not byte: the two-byte "ô" gives one underscore, while "\r\n"
// gives two.
INSTANTIATE_TEST_SUITE_P(
    Table, TaxCode,
    ::testing::Values(
        Case{"Plain", "0101234567", "0101234567", "0101234567", "0101234567"},
        Case{"BranchCode", "0101234567-001", "0101234567-001", "0101234567-001", "0101234567_001"},
        Case{"AsciiBlanksAnywhere", " 0101\t234\r\n567 ", "0101234567", "_0101_234__567_", "_0101_234__567_"},
        // NBSP, ideographic space, narrow NBSP and an en quad each go, and count as one character.
        Case{"UnicodeBlanks", "\u00a00101\u3000234\u202f567\u2000", "0101234567", "_0101_234_567_", "_0101_234_567_"},
        Case{"DotSlashAndUnderscore", "a.b/c_d", "a.b/c_d", "a_b_c_d", "a_b_c_d"},
        Case{"LettersWithDiacritics", "Công ty Ấ", "CôngtyẤ", "C_ng_ty__", "C_ng_ty__"},
        Case{"ZeroWidthSpaceIsNotWhiteSpace", "01\u200b02", "01\u200b02", "01_02", "01_02"},
        Case{"Blank", " \u00a0 ", "", "___", "___"}, Case{"Empty", "", "", "", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::books
