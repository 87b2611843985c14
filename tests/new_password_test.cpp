#include "passwd/new_password.h"

#include <gtest/gtest.h>

#include "reset/accepted_entry.h"
#include "setting/password_rule.h"
#include "setting/password_setting.h"

namespace {

TEST(NewPassword, TakesFiveOrMoreLettersOnly) {
  EXPECT_EQ(setting::PasswordFault("tulip"), std::nullopt);
  EXPECT_EQ(setting::PasswordFault("Tulips"), std::nullopt);
  EXPECT_EQ(setting::PasswordFault(std::string(64, 'a')), std::nullopt);
  EXPECT_EQ(setting::PasswordFault("tuli"), "the password must have at least 5 letters");
  EXPECT_EQ(setting::PasswordFault(""), "the password must have at least 5 letters");
  EXPECT_EQ(setting::PasswordFault(std::string(65, 'a')),
            "the password must have at most 64 letters");
  for (const char* word : {"tul1p", "tu lip", "tulip ", "t\xc3\xbalip", "tu-lip"}) {
    EXPECT_EQ(setting::PasswordFault(word),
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

// The writer owns its comment and the password's line; every other line is
// kept as it was, for the reader to judge.
TEST(NewPassword, KeepsEveryLineItDoesNotOwn) {
  const std::string first = setting::SettingFileText("", "$y$x");
  const std::string header = first.substr(0, first.find('\n') + 1);
  EXPECT_EQ(first, header + "reset_password = $y$x\n");
  const std::string old = "\xEF\xBB\xBF" + first +
                          "# kept\n\n  # kept too\r\n reset_password=$y$older\n"
                          "second_key = kept\n";
  const std::string text = setting::SettingFileText(old, "$y$new");
  EXPECT_EQ(text, header + "# kept\n\n  # kept too\nsecond_key = kept\nreset_password = $y$new\n");
}

}  // namespace
