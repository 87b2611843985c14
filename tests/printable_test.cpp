#include "base/printable.h"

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
      // U+202E, U+202A and U+2069, which reorder what follows them, and
      // their neighbours U+2029 and U+206A, which do not.
      {"a\xe2\x80\xae" "cba", "a\\xe2\\x80\\xae" "cba"},
      {"\xe2\x80\xaa" "x\xe2\x81\xa9", "\\xe2\\x80\\xaa" "x\\xe2\\x81\\xa9"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8",
       "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8"},
      {"\xe2\x80\xa9\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x81\xaa"},
      // U+0080, the first C1 control, and U+00A0, the first after them.
      {"\xc2\x80\xc2\xa0", "\\xc2\\x80\xc2\xa0"},
      {std::string("a\0b", 3), "a\\000b"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::Printable(c.bytes), c.shown) << c.shown;
}

}  // namespace
