#include "reset/hash_form.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using reset::HashFault;

const std::string kYescrypt =
    "$y$j9T$FDW6mpkGQzrjXISjZomLb/$DUkkIa.yxDGIUopAwtHIt8EGGo2HieR6wb4/tYudcx/";
const std::string kYescryptDearest =
    "$y$jBT$FDW6mpkGQzrjXISjZomLb/$ya6q.SkHTuWR/R7jiN5cMo2xNELoJdhJzdna2dgoDj4";
const std::string kBcrypt = "$2b$05$abcdefghijklmnopqrstuut6jKlT36tGgJ904puhCqEMOW/QNDmxa";
const std::string kBcryptDearest =
    "$2b$13$abcdefghijklmnopqrstuugvEmet/3zPLs82QToJWPHANh/dQoUnS";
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
}

const std::string kNotWhole = "is not a whole password hash";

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
             "is too cheap to guard a password: yescrypt with 8 MiB, and at least "
             "16 MiB are needed"},
        Case{"yescrypt_too_dear", "$y$jCT$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "costs too much to check: yescrypt with 128 MiB, and at most 64 MiB "
             "are taken"},
        Case{"yescrypt_sixteen_gigabytes",
             "$y$jJT$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "costs too much to check: yescrypt with 16384 MiB, and at most 64 MiB "
             "are taken"},
        Case{"yescrypt_more_parameters",
             "$y$j9T5$FDW6mpkGQzrjXISjZomLb/$" + std::string(43, 'a'),
             "has yescrypt parameters that score-reset does not take"},
        Case{"bcrypt_too_cheap", "$2b$04$" + kBcrypt.substr(7),
             "is too cheap to guard a password: bcrypt with cost 4, and at least 5 "
             "is needed"},
        Case{"bcrypt_too_dear", "$2b$31$" + kBcrypt.substr(7),
             "costs too much to check: bcrypt with cost 31, and at most 13 is taken"},
        Case{"sha512crypt_too_dear", "$6$rounds=999999999$" + kSha512Body,
             "costs too much to check: sha512crypt with more than 1000000 rounds"},
        Case{"sha512crypt_just_too_dear", "$6$rounds=1000001$" + kSha512Body,
             "costs too much to check: sha512crypt with more than 1000000 rounds"},
        Case{"sha512crypt_too_cheap", "$6$rounds=4999$" + kSha512Body,
             "is too cheap to guard a password: sha512crypt with 4999 rounds, and "
             "at least 5000 are needed"},
        Case{"plain_word", "tulip", "is not a password hash"},
        Case{"md5", "$1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0",
             "uses a hashing method too weak to keep a password"},
        Case{"scrypt", "$7$CU..../....abcdefgh$" + std::string(43, 'a'),
             "uses a hashing method that score-reset does not take; use yescrypt, "
             "bcrypt or sha512crypt"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
