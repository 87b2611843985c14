#include "passwd/new_password.h"

#include <gtest/gtest.h>

#include "reset/accepted_entry.h"
#include "setting/password_setting.h"

namespace {

TEST(NewPassword, TakesFiveOrMoreLettersOnly) {
  EXPECT_EQ(passwd::WordFault("tulip"), std::nullopt);
  EXPECT_EQ(passwd::WordFault("Tulips"), std::nullopt);
  EXPECT_EQ(passwd::WordFault(std::string(64, 'a')), std::nullopt);
  EXPECT_EQ(passwd::WordFault("tuli"), "the password must have at least 5 letters");
  EXPECT_EQ(passwd::WordFault(""), "the password must have at least 5 letters");
  EXPECT_EQ(passwd::WordFault(std::string(65, 'a')),
            "the password must have at most 64 letters");
  for (const char* word : {"tul1p", "tu lip", "tulip ", "t\xc3\xbalip", "tu-lip"}) {
    EXPECT_EQ(passwd::WordFault(word),
              "the password must be made of the letters a to z only")
        << word;
  }
}

TEST(NewPassword, HashesWithYescryptAndFreshSalt) {
  const std::string hash = passwd::HashWord("tulip");
  EXPECT_TRUE(hash.starts_with("$y$")) << hash;
  EXPECT_NE(passwd::HashWord("tulip"), hash);
  EXPECT_TRUE(reset::IsAcceptedEntry("Tulip", {hash}));
}

TEST(NewPassword, KeepsTheOldCommentsAndNothingElse) {
  const std::string first = passwd::SettingFileText("", "$y$x");
  const std::string old = first + "# kept\n\n  # kept too\r\nreset_password = $y$old\n";
  const std::string text = passwd::SettingFileText(old, "$y$new");
  EXPECT_EQ(text, first.substr(0, first.find('\n') + 1) +
                      "# kept\n  # kept too\nreset_password = $y$new\n");
}

}  // namespace
