/*
 * Follows a new password from the word to the setting file: the rule the word must meet, its hash,
 * and the file text rebuilt around that hash. What is made is handed back to the reading side, the
 * hash to IsAcceptedEntry and the text to ParsePasswordSetting, so that writer and reader are held
 * to the same form. MakeSettingFile works on strings, taking the old text and returning the new
 * one with the lines it left out, so these tests write no setting to disk.
 */
#include "passwd/new_password.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reset/accepted_entry.h"
#include "setting/password_rule.h"
#include "setting/password_setting.h"
#include "tests/game_files.h"
#include "tests/temp_directory.h"

namespace {

using testing_support::kSetting;

TEST(NewPassword, TakesFiveOrMoreLettersOnly) {
  EXPECT_EQ(setting::PasswordFault("tulip"), std::nullopt);
  EXPECT_EQ(setting::PasswordFault("Tulips"), std::nullopt);
  EXPECT_EQ(setting::PasswordFault(std::string(64, 'a')), std::nullopt);
  EXPECT_EQ(setting::PasswordFault("tuli"), "the password must have at least 5 letters");
  EXPECT_EQ(setting::PasswordFault(""), "the password must have at least 5 letters");
  EXPECT_EQ(setting::PasswordFault(std::string(65, 'a')),
            "the password must have at most 64 letters");
  // Each word has at least five bytes and fewer than 64, so the characters are at fault and not
  // the length. The fourth holds an accented letter, two bytes in UTF-8.
  for (const char* word : {"tul1p", "tu lip", "tulip ", "t\xc3\xbalip", "tu-lip"}) {
    EXPECT_EQ(setting::PasswordFault(word),
              "the password must be made of the letters a to z only")
        << word;
  }
}

TEST(NewPassword, HashesWithYescryptAndFreshSalt) {
  const std::string hash = password_setter::HashWord("tulip");
  EXPECT_TRUE(hash.starts_with("$y$")) << hash;
  // Only the salt can make two hashes of one word differ.
  EXPECT_NE(password_setter::HashWord("tulip"), hash);
  EXPECT_TRUE(reset::IsAcceptedEntry("Tulip", {hash}));
}

// The writer owns its comment and the password's line; it keeps comments and
// blank lines, and leaves out, naming them, the lines the reader refuses.
TEST(NewPassword, KeepsCommentsAndBlankLinesAndNamesWhatItLeavesOut) {
  const setting::NewSettingFile first = setting::MakeSettingFile("", "$y$x");
  // Cut from the output instead of spelled out, so the comment's wording can change without
  // failing this test.
  const std::string header = first.text.substr(0, first.text.find('\n') + 1);
  EXPECT_EQ(first.text, header + "reset_password = $y$x\n");
  EXPECT_TRUE(first.left_out.empty());
  const std::string old = "\xEF\xBB\xBF" + first.text +
                          "# kept\n\n  # kept too\r\n reset_password=$y$older\n"
                          "reset_pasword = x\nReset_Password = x\nreset_password: x\n"
                          "\t\n= x\n";
  const setting::NewSettingFile made = setting::MakeSettingFile(old, "$y$new");
  // The header appears once although the old text had it too. The byte order mark and the carriage
  // return are gone, and the password's line has moved to the end.
  EXPECT_EQ(made.text, header + "# kept\n\n  # kept too\n\t\nreset_password = $y$new\n");
  std::vector<std::pair<int, std::string>> left_out;
  for (const auto& line : made.left_out) left_out.emplace_back(line.number, line.why);
  const std::vector<std::pair<int, std::string>> expected = {
      {7, "unknown key \"reset_pasword\": " + setting::KnownKeys()},
      {8, "unknown key \"Reset_Password\": " + setting::KnownKeys()},
      {9, "expected \"reset_password = HASH\""},
      {11, "expected \"reset_password = HASH\""}};
  EXPECT_EQ(left_out, expected);
}

TEST(NewPassword, RefusesToWriteASettingLargerThanScoreResetReads) {
  // One hash serves all three files, so that only the comment's length changes their size.
  const std::string hash = password_setter::HashWord("tulip");
  const setting::NewSettingFile fits = setting::MakeSettingFile("", hash);
  const std::size_t room = 64 * 1024 - fits.text.size();
  // A comment line takes its bytes and its end.
  EXPECT_EQ(setting::MakeSettingFile("#" + std::string(room - 2, 'c') + "\n", hash).text.size(),
            64u * 1024);
  // One more letter makes the comment room + 1 bytes long and the file 65,537, one past the limit.
  EXPECT_THROW(setting::MakeSettingFile("#" + std::string(room - 1, 'c') + "\n", hash),
               setting::SettingError);
}

// Whatever the old setting held, the file written is one the reader takes,
// with the new hash: the fuzzer's settings, and settings made of the lines a
// person, an editor or another system may leave.
TEST(NewPassword, WhatItWritesTheReaderAlwaysTakes) {
  std::vector<std::string> olds;
  for (const auto& entry : std::filesystem::directory_iterator(SETTING_CORPUS)) {
    olds.push_back(testing_support::ReadFileBytes(entry.path()));
  }
  // An empty directory would otherwise go unnoticed, as the made texts alone would fill the list.
  ASSERT_FALSE(olds.empty()) << "no settings in " << SETTING_CORPUS;
  const std::vector<std::string> pieces = {
      "\xEF\xBB\xBF", "#", " ", "\t", "\r", "\n", "\r\n", "=", "reset_password",
      "Reset_Password", "reset_pasword", ":", "$y$j9T$abc$def", "$1$ab$cd", "x", "# c",
      std::string(1, '\0'), "\xff", "\xe2\x80\xae", "The reset password of score-reset"};
  // A fixed seed repeats the same texts from run to run, so a failure can be reproduced.
  std::mt19937 random(20261217);
  for (int made = 0; made < 20000; ++made) {
    std::string text;
    for (int piece = std::uniform_int_distribution<int>(0, 24)(random); piece > 0; --piece) {
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    olds.push_back(text);
  }
  // Hashed once, outside the loop, because yescrypt is slow by design and there are over 20,000
  // texts.
  const std::string hash = password_setter::HashWord("tulip");
  for (const std::string& old : olds) {
    const setting::NewSettingFile made = setting::MakeSettingFile(old, hash);
    try {
      EXPECT_EQ(setting::ParsePasswordSetting(made.text, kSetting).hash, hash)
          << testing::PrintToString(old);
    } catch (const setting::SettingError& error) {
      // Caught here so that the failure shows the old text that led to it.
      ADD_FAILURE() << error.what() << ", from " << testing::PrintToString(old);
    }
    // Stops at the first bad text, which keeps one fault from being reported thousands of times.
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
