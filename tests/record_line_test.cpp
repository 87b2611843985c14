/*
 * Checks formatted record lines byte for byte, with an empty name and a negative number among
 * them.
 */
#include "console/record_line.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordLine, QuotesTheNameAndEndsWithCrLf) {
  EXPECT_EQ(console::FormatRecordLine("xx", 0), "\"xx\",0\r\n");
  EXPECT_EQ(console::FormatRecordLine("", -12), "\"\",-12\r\n");
  // Quotes inside the name are doubled, while its comma stays as it is.
  EXPECT_EQ(console::FormatRecordLine("say \"hi\", x", 42),
            "\"say \"\"hi\"\", x\",42\r\n");
}

}  // namespace
