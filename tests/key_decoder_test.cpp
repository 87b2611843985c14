/*
 * Checks how terminal input is cut into whole keys, and which keys count as printable. A table of
 * byte strings goes through KeysOf, which feeds each string in one piece and collects keys until
 * the decoder has none left. Two more tests feed a sequence a byte at a time and one that never
 * ends. Next(false) means more bytes may follow, so an unfinished sequence is held; Next(true)
 * means the input has paused, so it is given out as it stands.
 */
#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/printable.h"

namespace {

using console::KeyDecoder;

// Feeds the bytes whole and takes every key, the input paused at the end.
std::vector<std::string> KeysOf(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
  std::vector<std::string> keys;
  while (auto key = decoder.Next(true)) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

// GoogleTest finds this overload by the argument's type and shows the case's name rather than its
// raw bytes.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class KeySplitting : public testing::TestWithParam<Case> {};

TEST_P(KeySplitting, GivesWholeKeys) {
  EXPECT_EQ(KeysOf(GetParam().bytes), GetParam().keys);
}

// A sequence that breaks ends before the byte that cannot belong to it: e2 announces three bytes,
// so in e2 82 41 the first two form one key and "A" the next. After ed only 80 to 9f may follow,
// so ed a0 80 breaks at once into three keys. Literals such as "\x1b" "a" are split because the
// hex escape would otherwise take in the letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySplitting,
    testing::Values(
        Case{"letters", "ab ", {"a", "b", " "}},
        Case{"enter_and_controls", "\r\n\x03\x7f", {"\r", "\n", "\x03", "\x7f"}},
        Case{"nul", std::string("\0a", 2), {std::string("\0", 1), "a"}},
        Case{"cursor_up", "\x1b[Ax", {"\x1b[A", "x"}},
        Case{"function_key_with_parameters", "\x1b[15;2~ ", {"\x1b[15;2~", " "}},
        Case{"ss3_function_key", "\x1bOP ", {"\x1bOP", " "}},
        Case{"linux_console_f1", "\x1b[[A ", {"\x1b[[A", " "}},
        Case{"alt_letter", "\x1b" "a ", {"\x1b" "a", " "}},
        Case{"alt_space_is_not_space", "\x1b ", {"\x1b "}},
        Case{"lone_escape_at_pause", "\x1b", {"\x1b"}},
        Case{"escape_then_return", "\x1b\r", {"\x1b", "\r"}},
        Case{"escape_then_line_feed", "\x1b\n", {"\x1b", "\n"}},
        Case{"escape_escape", "\x1b\x1b[B", {"\x1b", "\x1b[B"}},
        Case{"two_byte_utf8", "\xc3\xa9!", {"\xc3\xa9", "!"}},
        Case{"four_byte_utf8", "\xf0\x9f\x8c\xb7", {"\xf0\x9f\x8c\xb7"}},
        Case{"stray_continuation", "\x80 ", {"\x80", " "}},
        Case{"broken_sequence", "\xe2\x82" "A", {"\xe2\x82", "A"}},
        Case{"overlong_form", "\xc0\xaf", {"\xc0", "\xaf"}},
        Case{"surrogate", "\xed\xa0\x80", {"\xed", "\xa0", "\x80"}},
        Case{"truncated_at_pause", "\xe2\x82", {"\xe2\x82"}},
        Case{"malformed_csi_ends_at_bad_byte", "\x1b[1\x01", {"\x1b[1", "\x01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, HoldsAnEscapeBackUntilTheInputPauses) {
  KeyDecoder decoder;
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  decoder.Feed("[");
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  decoder.Feed("C");
  EXPECT_EQ(decoder.Next(false), "\x1b[C");
  EXPECT_FALSE(decoder.HasWaitingBytes());
}

TEST(KeyDecoder, CutsAnEndlessSequence) {
  // Digits are parameters, so no final byte ever closes this sequence, and only a length limit can
  // cut it.
  const std::string endless = "\x1b[" + std::string(10000, '1');
  const auto keys = KeysOf(endless);
  ASSERT_FALSE(keys.empty());
  for (const auto& key : keys) EXPECT_LE(key.size(), 32u);
}

TEST(PrintableKey, TakesCharactersAndNothingElse) {
  EXPECT_TRUE(base::IsPrintableKey("a"));
  EXPECT_TRUE(base::IsPrintableKey(" "));
  EXPECT_TRUE(base::IsPrintableKey("\xc3\xa9"));
  EXPECT_TRUE(base::IsPrintableKey("\xf0\x9f\x8c\xb7"));
  EXPECT_FALSE(base::IsPrintableKey(""));
  EXPECT_FALSE(base::IsPrintableKey("\r"));
  EXPECT_FALSE(base::IsPrintableKey("\x7f"));
  EXPECT_FALSE(base::IsPrintableKey("\x1b[A"));
  EXPECT_FALSE(base::IsPrintableKey("\xc2\x85"));  // a C1 control
  // The decoder gives out such a cut-off character at a pause, so it does reach this check as a
  // key.
  EXPECT_FALSE(base::IsPrintableKey("\xe2\x82"));
}

}  // namespace
