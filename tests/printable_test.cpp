#include "console/shared/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, ShowsControlsAndBrokenBytesAsEscapes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"reset_word", "reset_word"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"\x1b[2J\x1b]0;owned\x07", "\\033[2J\\033]0;owned\\007"},
      {"a\r\nb\tc\x7f", "a\\015\\012b\\011c\\177"},
      {"\x9b" "31m", "\\x9b31m"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},  // U+009B, a CSI to some terminals
      {"\xff\xe2\x82", "\\xff\\xe2\\x82"},
      {std::string("a\0b", 3), "a\\000b"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(console::Printable(c.bytes), c.shown) << c.shown;
}

}  // namespace
