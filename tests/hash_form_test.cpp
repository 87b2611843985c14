#include "setting/hash_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>

#include "setting/crypt_work_area.h"
#include "tests/game_files.h"

namespace {

using setting::HashFault;
using testing_support::kSetting;

const std::string kYescrypt =
    "$y$j9T$FDW6mpkGQzrjXISjZomLb/$DUkkIa.yxDGIUopAwtHIt8EGGo2HieR6wb4/tYudcx/";
const std::string kYescryptDearest =
    "$y$jBT$FDW6mpkGQzrjXISjZomLb/$ya6q.SkHTuWR/R7jiN5cMo2xNELoJdhJzdna2dgoDj4";
const std::string kBcrypt = "$2b$05$abcdefghijklmnopqrstuut6jKlT36tGgJ904puhCqEMOW/QNDmxa";
const std::string kBcryptDearest =
    "$2b$13$abcdefghijklmnopqrstuugvEmet/3zPLs82QToJWPHANh/dQoUnS";
// crypt's base-64, in the order of its values.
const std::string kCryptAlphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string kSha512Body =
    "saltsalt$EqRs70RCD10BK2oIqHA.xIeGk/ty/WsNcWNXGTUkNL9KTTwipoiwJ.2dohpd9YDcKrq7S6hUZDv9tEw6vs/7B/";

struct Case {
  const char* name;
  std::string value;
  std::string fault;  // empty: the value is sound
};

void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class HashForm : public testing::TestWithParam<Case> {};

TEST_P(HashForm, IsJudgedByItsFormAlone) {
  const auto fault = HashFault(GetParam().value);
  EXPECT_EQ(fault.value_or(""), GetParam().fault);
  // As score-reset's refusal says it, on one line of 80 columns.
  const std::string refusal = "score-reset: " + kSetting + ":1: reset_password " +
                              fault.value_or("");
  EXPECT_LE(refusal.size(), 80u) << refusal;
}

const std::string kNotWhole = "is not a whole hash";

INSTANTIATE_TEST_SUITE_P(
    Values, HashForm,
    testing::Values(
        Case{"yescrypt_default", kYescrypt, ""},
        Case{"yescrypt_dearest_taken", kYescryptDearest, ""},
        Case{"bcrypt_default", kBcrypt, ""},
        Case{"bcrypt_dearest_taken", kBcryptDearest, ""},
        Case{"sha512crypt_default", "$6$" + kSha512Body, ""},
        Case{"sha512crypt_most_rounds", "$6$rounds=1000000$" + kSha512Body, ""},
        Case{"yescrypt_parameters_only", "$y$j9T$", kNotWhole},
        Case{"yescrypt_salt_and_short_hash", "$y$j9T$x$y", kNotWhole},
        Case{"cut_by_one", kYescrypt.substr(0, kYescrypt.size() - 1), kNotWhole},
        Case{"followed_by_letters", kYescrypt + "XYZ", kNotWhole},
        Case{"followed_by_equals", kYescrypt + "=", kNotWhole},
        Case{"followed_by_nul", kYescrypt + std::string("\0junk", 5), kNotWhole},
        Case{"nul_inside", "$y$j9T$FDW6mpkGQzrjXISjZomLb/$" + std::string(20, 'a') +
                               std::string(1, '\0') + std::string(22, 'a'),
             kNotWhole},
        Case{"bcrypt_cut", kBcrypt.substr(0, 40), kNotWhole},
        Case{"sha512crypt_padded", "$6$" + kSha512Body + "x", kNotWhole},
        Case{"sha512crypt_rounds_with_zero", "$6$rounds=05000$" + kSha512Body, kNotWhole},
        Case{"yescrypt_too_cheap", "$y$j8T$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "is too cheap: 8 MiB"},
        Case{"yescrypt_too_dear", "$y$jCT$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "costs too much: 128 MiB"},
        Case{"yescrypt_sixteen_gigabytes",
             "$y$jJT$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "costs too much: 16384 MiB"},
        Case{"yescrypt_more_parameters",
             "$y$j9T5$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "has unknown yescrypt parameters"},
        Case{"bcrypt_too_cheap", "$2b$04$" + kBcrypt.substr(7),
             "is too cheap: cost 4"},
        Case{"bcrypt_too_dear", "$2b$31$" + kBcrypt.substr(7),
             "costs too much: cost 31"},
        Case{"bcrypt_just_too_dear", "$2b$14$" + kBcrypt.substr(7),
             "costs too much: cost 14"},
        // libxcrypt decodes no salt of five characters (one is left over),
        // nor one whose last character has bits to spare, nor one of more
        // than 64 bytes.
        Case{"yescrypt_salt_of_five", "$y$j9T$abcde$" + kYescrypt.substr(30), kNotWhole},
        Case{"yescrypt_salt_with_bits_to_spare", "$y$j9T$abz$" + kYescrypt.substr(30),
             kNotWhole},
        // The most libxcrypt takes: 64 bytes, in 86 characters.
        Case{"yescrypt_salt_of_64_bytes", "$y$j9T$" + std::string(85, '.') + "/$" +
                                              kYescrypt.substr(30),
             ""},
        Case{"yescrypt_hash_of_44", kYescrypt + "/", kNotWhole},
        Case{"bcrypt_outside_its_alphabet", "$2b$05$abcdefghijklmnopqrstuu" +
                                                std::string(30, 'a') + "-",
             kNotWhole},
        // Inside the hash, where no spare-bit rule would refuse it anyway.
        Case{"bcrypt_outside_its_alphabet_inside",
             kBcrypt.substr(0, 40) + "-" + kBcrypt.substr(41), kNotWhole},
        Case{"yescrypt_hash_cut_by_three", kYescrypt.substr(0, kYescrypt.size() - 3),
             kNotWhole},
        Case{"yescrypt_salt_of_88", "$y$j9T$" + std::string(88, '.') + "$" +
                                        kYescrypt.substr(30),
             kNotWhole},
        Case{"yescrypt_hash_with_bits_to_spare",
             kYescrypt.substr(0, kYescrypt.size() - 1) + "z", kNotWhole},
        Case{"sha512crypt_too_dear", "$6$rounds=999999999$" + kSha512Body,
             "costs too much: too many rounds"},
        Case{"sha512crypt_just_too_dear", "$6$rounds=1000001$" + kSha512Body,
             "costs too much: too many rounds"},
        Case{"sha512crypt_too_cheap", "$6$rounds=4999$" + kSha512Body,
             "is too cheap: 4999 rounds"},
        Case{"plain_word", "tulip", "is not a password hash"},
        Case{"md5", "$1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0",
             "uses a weak hashing method"},
        Case{"scrypt", "$7$CU..../....abcdefgh$" + std::string(43, 'a'),
             "uses a hashing method not taken"}),
    [](const auto& info) { return std::string(info.param.name); });

// What libxcrypt makes of a setting: a hash, or nothing.
std::optional<std::string> Computed(const std::string& setting) {
  setting::CryptWorkArea work;
  const char* hash = work.Hash("tulip", setting);
  if (hash == nullptr || hash[0] == '*') return std::nullopt;
  return std::string(hash);
}

// The form check takes no yescrypt setting that libxcrypt cannot compute:
// then every entry would be refused at the end, instead of the setting at
// the start.
TEST(HashFormAgreesWithLibxcrypt, EveryYescryptSaltTakenCanBeComputed) {
  const std::string& alphabet = kCryptAlphabet;
  int taken = 0;
  for (std::size_t length = 0; length <= 128; ++length) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::string salt;
      for (std::size_t i = 0; i < length; ++i) {
        salt += pattern == 0 ? '.' : pattern == 1 ? 'z' : alphabet[(i * 37 + 11) % 64];
      }
      // Any sound hash part will do: the form is judged, not the password.
      const std::string setting = "$y$j9T$" + salt + "$" + kYescrypt.substr(30);
      if (HashFault(setting)) continue;
      ++taken;
      EXPECT_TRUE(Computed("$y$j9T$" + salt)) << "salt of " << length << ": " << salt;
    }
  }
  EXPECT_GT(taken, 0);
}

// The last characters of the hashes that libxcrypt makes of many words with
// `setting`.
std::set<char> LastCharactersMade(const std::string& setting, int words) {
  std::set<char> made;
  for (int i = 0; i < words; ++i) {
    setting::CryptWorkArea work;
    const char* hash = work.Hash("word" + std::to_string(i), setting);
    if (hash != nullptr) made.insert(std::string(hash).back());
  }
  return made;
}

// A hash whose last character no word can make would refuse every entry, the
// right one too: the form check takes a last character exactly when
// libxcrypt makes it. Enough words are hashed that a character it makes is
// missed with a chance below one in ten million.
TEST(HashFormAgreesWithLibxcrypt, TakesExactlyTheLastCharactersThatHashesHave) {
  struct Method {
    std::string setting;
    std::string sound_hash;
    int words;
  };
  const Method methods[] = {
      {"$2b$05$abcdefghijklmnopqrstuu", kBcrypt, 300},
      {"$6$saltsalt", "$6$" + kSha512Body, 100},
  };
  for (const Method& method : methods) {
    const std::set<char> made = LastCharactersMade(method.setting, method.words);
    for (const char last : kCryptAlphabet) {
      std::string hash = method.sound_hash;
      hash.back() = last;
      EXPECT_EQ(!HashFault(hash), made.contains(last)) << hash;
    }
  }
}

// libxcrypt reads a bcrypt salt without its spare bits and writes it back
// without them: a salt with others never starts a hash it makes.
TEST(HashFormAgreesWithLibxcrypt, TakesExactlyTheBcryptSaltsThatHashesKeep) {
  const std::string salt = "$2b$05$abcdefghijklmnopqrstu";
  for (const char last : kCryptAlphabet) {
    const std::string setting = salt + last;
    const auto hash = Computed(setting);
    ASSERT_TRUE(hash) << setting;
    EXPECT_EQ(!HashFault(setting + kBcrypt.substr(29)), hash->starts_with(setting))
        << setting;
  }
}

TEST(HashFormAgreesWithLibxcrypt, EveryYescryptCostTakenCanBeComputed) {
  const std::string& alphabet = kCryptAlphabet;
  int taken = 0;
  // Every N with a sample of r, the block size, from the least to the most
  // that one parameter character holds: each check takes a tenth of a second.
  for (const int r : {1, 2, 3, 5, 8, 13, 32, 48}) {
    for (char n : alphabet) {
      const std::string parameters = std::string("j") + n + alphabet[r - 1];
      const std::string salt = "$y$" + parameters + "$FDW6mpkGQzrjXISjZomLb/";
      if (HashFault(salt + "$" + kYescrypt.substr(30))) continue;
      ++taken;
      EXPECT_TRUE(Computed(salt)) << parameters;
    }
  }
  EXPECT_GT(taken, 8);
}

}  // namespace
