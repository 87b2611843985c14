/*
 * Pins down which typed entries reset::IsAcceptedEntry takes for a stored hash. A table of entries
 * runs against one hash of "tulip", made once for the suite and shared by its cases. Two separate
 * tests build settings of their own, one for the length limit and one for a setting cut back to
 * its salt.
 */
#include "reset/accepted_entry.h"

#include <gtest/gtest.h>

#include "tests/password_hash.h"

namespace {

struct Case {
  const char* name;
  std::string entry;
  bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
// bytes.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class AcceptedEntry : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    tulip = new setting::PasswordSetting{testing_support::TestHash("tulip")};
  }
  static void TearDownTestSuite() { delete tulip; }
  static setting::PasswordSetting* tulip;
};

setting::PasswordSetting* AcceptedEntry::tulip = nullptr;

TEST_P(AcceptedEntry, AgainstTulip) {
  EXPECT_EQ(reset::IsAcceptedEntry(GetParam().entry, *tulip), GetParam().accepted);
}

// Upper case passes only as a whole word or as a first capital. The NUL entry gives its length, 6,
// because a string built from the literal alone would end at "tulip" and be accepted.
INSTANTIATE_TEST_SUITE_P(
    Entries, AcceptedEntry,
    testing::Values(
        Case{"lower", "tulip", true},
        Case{"upper", "TULIP", true},
        Case{"capitalised", "Tulip", true},
        Case{"second_letter_upper", "tUlip", false},
        Case{"last_letter_upper", "tuliP", false},
        Case{"upper_but_first", "tULIP", false},
        Case{"capitalised_with_upper_tail", "TuliP", false},
        Case{"letter_missing", "tuli", false},
        Case{"letter_added", "tulips", false},
        Case{"other_word", "daisy", false},
        Case{"empty", "", false},
        Case{"leading_space", " tulip", false},
        Case{"trailing_space", "tulip ", false},
        Case{"trailing_newline", "tulip\n", false},
        Case{"embedded_nul", std::string("tulip\0", 6), false},
        Case{"accented", "t\xc3\xbalip", false},
        Case{"digit", "tul1p", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Words of the longest password's length and one more, each in a setting
// of its own, typed exactly: the longer is refused without being hashed,
// whatever the setting holds.
TEST(AcceptedEntryHash, TakesSixtyFourLettersAndRefusesSixtyFive) {
  const std::string longest(64, 'q');
  const std::string too_long(65, 'q');
  EXPECT_TRUE(reset::IsAcceptedEntry(
      longest, setting::PasswordSetting{testing_support::TestHash(longest)}));
  EXPECT_FALSE(reset::IsAcceptedEntry(
      too_long, setting::PasswordSetting{testing_support::TestHash(too_long)}));
}

TEST(AcceptedEntryHash, RefusesEverythingWhenTheHashIsOnlyASalt) {
  // A crypt setting without its hash part can never be matched.
  const std::string hash = testing_support::TestHash("tulip");
  // Cuts at the last '$', so "$id$salt$hash" becomes "$id$salt".
  const setting::PasswordSetting salt_only{hash.substr(0, hash.rfind('$'))};
  EXPECT_FALSE(reset::IsAcceptedEntry("tulip", salt_only));
}

}  // namespace
