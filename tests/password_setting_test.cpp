/*
 * Checks how the text of a password setting is parsed and how its file is loaded. Accepted input
 * is compared by the hash it yields, refused input by the whole message of the SettingError
 * thrown, so a change of wording fails here too. The parser tests pass text along with a file name
 * for the messages, while the loader test builds real files in a temporary directory.
 */
#include "setting/password_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/temp_directory.h"

namespace {

using testing_support::kList;
using testing_support::kSetting;
using setting::KnownKeys;
using setting::ParsePasswordSetting;
using setting::SettingError;

// Made once and kept: TestHash draws a new salt each time, so a second call would give another
// string and the comparisons with the parsed hash would fail.
const std::string& Hash() {
  static const std::string hash = testing_support::TestHash("tulip");
  return hash;
}

TEST(PasswordSetting, ReadsTheHashWhateverTheSpacing) {
  // Between them the texts cover a missing final newline, tabs and spaces around key and value, a
  // CRLF ending, comments, and a leading UTF-8 byte order mark.
  for (const std::string& text :
       {"reset_password = " + Hash() + "\n", "reset_password=" + Hash(),
        "# the password\n\n  reset_password\t=  " + Hash() + "  \r\n# end\n",
        "\xEF\xBB\xBFreset_password = " + Hash() + "\n"}) {
    EXPECT_EQ(ParsePasswordSetting(text, "f.conf").hash, Hash()) << text;
  }
}

TEST(PasswordSetting, TakesAnySoundMethod) {
  const std::string sha512 =
      "$6$saltsalt$YX/9qJTLB9BpLBJ6ij0.ghbrCEFrbHr/0zc1A3G/9AeGaTy0Zfb3bZhh."
      "lPHo2NhdfpU4wE4ayUutFcsbwoIR1";
  EXPECT_EQ(ParsePasswordSetting("reset_password = " + sha512, "f").hash, sha512);
}

struct Broken {
  const char* name;
  std::string text;
  std::string message;
  // Whether the message quotes a long piece of the file, which can make
  // it as long as it may be.
  bool quotes_a_long_text = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of its text.
void PrintTo(const Broken& value, std::ostream* out) { *out << value.name; }

class BrokenSetting : public testing::TestWithParam<Broken> {};

TEST_P(BrokenSetting, IsRefusedWithItsLine) {
  try {
    ParsePasswordSetting(GetParam().text, kSetting);
    // FAIL also returns from the test; its text is reached only if the parser threw nothing.
    FAIL() << "accepted";
  } catch (const SettingError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
    // As score-reset's refusal says it, on one line of 80 columns.
    const std::string refusal = std::string("score-reset: ") + error.what();
    // The prefix "score-reset: " takes 13 columns, which leaves 67 for the message unless the case
    // is marked as quoting a long text.
    EXPECT_TRUE(GetParam().quotes_a_long_text || refusal.size() <= 80) << refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenSetting,
    testing::Values(
        Broken{"empty", "",
               kSetting + ": no reset_password line"},
        Broken{"comments_only", "# nothing\n\n",
               kSetting + ": no reset_password line"},
        Broken{"plain_word", "reset_password = tulip\n",
               kSetting + ":1: reset_password is not a password hash"},
        Broken{"empty_value", "reset_password =\n",
               kSetting + ":1: reset_password is empty"},
        Broken{"des", "\nreset_password = abJnggxhB/yWI\n",
               kSetting + ":2: reset_password uses a weak hashing method"},
        Broken{"md5", "reset_password = $1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0\n",
               kSetting + ":1: reset_password uses a weak hashing method"},
        Broken{"garbage", "\xff\xfe\x01garbage\n",
               kSetting + ":1: expected \"reset_password = HASH\""},
        Broken{"no_key", "= $y$\n",
               kSetting + ":1: expected \"reset_password = HASH\""},
        Broken{"unknown_key", "# x\ncolour = red\n",
               kSetting + ":2: unknown key \"colour\": the key is reset_password"},
        Broken{"key_in_other_case", "RESET_PASSWORD = x\n",
               kSetting + ":1: unknown key \"RESET_PASSWORD\": " + KnownKeys(), true},
        Broken{"key_of_escape_sequences", "\x1b[2J\x1b]0;owned\x07 = x\n",
               kSetting + ":1: unknown key "
               "\"\\033[2J\\033]0;owned\\007\": " + KnownKeys(), true},
        Broken{"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBFreset_password = x\n",
               kSetting + ":1: unknown key "
               "\"\\xef\\xbb\\xbfreset_password\": " + KnownKeys(), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first is named where it stands, after comments and blank lines too.
TEST(PasswordSetting, RefusesAKeyGivenTwiceNamingTheLineOfEach) {
  const std::string line = "reset_password = " + Hash() + "\n";
  const struct {
    std::string text;
    int first;
    int again;
  } cases[] = {{line + "\n" + line, 1, 3}, {"# a comment\n\n" + line + line, 3, 4}};
  for (const auto& c : cases) {
    try {
      ParsePasswordSetting(c.text, kSetting);
      // Unlike FAIL, this does not return, so the other case is still tried.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SettingError& error) {
      EXPECT_EQ(error.what(), kSetting + ":" + std::to_string(c.again) +
                                  ": reset_password is given again, first on line " +
                                  std::to_string(c.first));
    }
  }
}

TEST(PasswordSettingFile, NamesWhatKeepsItFromBeingRead) {
  testing_support::TempDirectory directory;
  // Turns both outcomes into a string, so that a file wrongly accepted shows up as a mismatch with
  // the expected message.
  const auto message = [](const std::string& path) {
    try {
      setting::LoadPasswordSetting(path);
      return std::string("accepted");
    } catch (const SettingError& error) {
      return std::string(error.what());
    }
  };
  const std::string missing = directory.File("missing.conf");
  EXPECT_EQ(message(missing), "nothing to reset here: no " + kList + ", no " + missing +
                                  "\nhint: you can run score-reset where the game keeps its " +
                                  kList);
  // The missing file is asked about twice, and the order matters: the first message needs a
  // directory without the list, the second needs the list beside the missing setting.
  testing_support::WriteFileBytes(directory.File(kList), "old");
  EXPECT_EQ(message(missing), "cannot read " + missing + ": No such file or directory\n"
                              "hint: you can set the password: score-reset-passwd");

  const std::string folder = directory.File("folder.conf");
  mkdir(folder.c_str(), 0700);
  EXPECT_EQ(message(folder), "cannot read " + folder + ": Is a directory");

  const std::string huge = directory.File("huge.conf");
  // The file is 1048576 bytes, 16 times the limit of 65536. It is all one comment, so without the
  // size check the complaint would be about a missing reset_password line.
  testing_support::WriteFileBytes(huge, std::string(1 << 20, '#'));
  EXPECT_EQ(message(huge), "cannot read " + huge + ": File too large (more than 65536 bytes)");

  const std::string good = directory.File("good.conf");
  testing_support::WriteFileBytes(good, "reset_password = " + Hash() + "\n");
  EXPECT_EQ(setting::LoadPasswordSetting(good).hash, Hash());
}

}  // namespace
