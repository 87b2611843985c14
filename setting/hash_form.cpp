#include "setting/hash_form.h"

#include <crypt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace setting {

namespace {

// The accepted methods and the bounds of their costs.
constexpr int kYescryptLeastMemoryMib = 16;  // $y$j9T$, the default
constexpr int kYescryptMostMemoryMib = kMostHashMemoryMib;  // $y$jBT$
constexpr int kBcryptLeastCost = 5;
constexpr int kBcryptMostCost = 13;
constexpr long kSha512LeastRounds = 5000;
constexpr long kSha512MostRounds = 1000000;

// The alphabet of crypt's base-64: yescrypt, sha512crypt and the salt and
// hash of bcrypt, in its own order, use the same 64 characters.
constexpr std::string_view kCryptAlphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// bcrypt's own order of the same characters.
constexpr std::string_view kBcryptAlphabet =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool AllInAlphabet(std::string_view text) {
  return text.find_first_not_of(kCryptAlphabet) == std::string_view::npos;
}

int Base64Value(char c) {
  const auto at = kCryptAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Whether `text` decodes whole as yescrypt's base-64, into at most `most`
// bytes: each group of four characters, six bits each and the least
// significant first, gives three bytes; a last group of two or three gives
// one or two, and the bits it has left over must be zero. libxcrypt refuses
// anything else, and a setting it cannot decode would refuse every entry.
bool DecodesWhole(std::string_view text, std::size_t most) {
  std::size_t bytes = 0;
  while (!text.empty()) {
    const std::size_t group = std::min<std::size_t>(4, text.size());
    if (group == 1) return false;  // six bits make no byte
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < group; ++i) {
      value |= static_cast<std::uint32_t>(Base64Value(text[i])) << (6 * i);
    }
    const std::size_t whole = group * 6 / 8;
    if ((value >> (8 * whole)) != 0) return false;
    bytes += whole;
    text.remove_prefix(group);
  }
  return bytes <= most;
}

std::string Mib(std::uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// Splits off the text up to the next '$'; false when there is none.
bool TakeField(std::string_view& rest, std::string_view& field) {
  const auto dollar = rest.find('$');
  if (dollar == std::string_view::npos) return false;
  field = rest.substr(0, dollar);
  rest.remove_prefix(dollar + 1);
  return true;
}

// The one way a cost outside the bounds taken is said: too cheap to guard a
// password, or too dear to check, and `cost_said`, the cost as the hash
// gives it ("8 MiB", "cost 31", "2000000 rounds"). The bounds are the
// manual's.
std::optional<std::string> CostFault(std::uint64_t cost, std::uint64_t least,
                                     std::uint64_t most, const std::string& cost_said) {
  if (cost < least) return "is too cheap: " + cost_said;
  if (cost > most) return "costs too much: " + cost_said;
  return std::nullopt;
}

// Not a std::string: nothing that can fail may run before main.
constexpr char kNotWhole[] = "is not a whole hash";

// The memory a check with yescrypt's PARAMETERS takes, FLAVOUR N r, each
// one character, as crypt_gensalt writes them: the flavour j (yescrypt's
// defaults), log2 of N less one, and r less one; nothing for others. Each
// check takes 128 r N bytes, and time in proportion.
std::optional<std::uint64_t> YescryptMemory(std::string_view parameters) {
  if (parameters.size() != 3 || parameters[0] != 'j') return std::nullopt;
  const int n_log2 = Base64Value(parameters[1]) + 1;
  const int r = Base64Value(parameters[2]) + 1;
  if (n_log2 <= 0 || r <= 0 || n_log2 > 48 || r > 48) return std::nullopt;
  return (std::uint64_t{128} * static_cast<std::uint64_t>(r)) << n_log2;
}

// $y$ (and $gy$) PARAMETERS $ SALT $ HASH.
std::optional<std::string> YescryptFault(std::string_view rest) {
  std::string_view parameters;
  std::string_view salt;
  if (!TakeField(rest, parameters) || !TakeField(rest, salt)) return kNotWhole;
  const auto found = YescryptMemory(parameters);
  if (!found) return "has unknown yescrypt parameters";
  const std::uint64_t memory = *found;
  if (auto fault = CostFault(memory, std::uint64_t{kYescryptLeastMemoryMib} << 20,
                             std::uint64_t{kYescryptMostMemoryMib} << 20, Mib(memory))) {
    return fault;
  }
  // Up to 64 bytes of salt, as libxcrypt takes; 32 bytes of hash.
  if (salt.empty() || !AllInAlphabet(salt) || !DecodesWhole(salt, 64) ||
      rest.size() != 43 || !AllInAlphabet(rest) || !DecodesWhole(rest, 32)) {
    return kNotWhole;
  }
  return std::nullopt;
}

// $2b$ COST $ 22 characters of salt, then 31 of hash.
std::optional<std::string> BcryptFault(std::string_view rest) {
  std::string_view cost_text;
  if (!TakeField(rest, cost_text) || cost_text.size() != 2) return kNotWhole;
  int cost = 0;
  const auto [end, error] =
      std::from_chars(cost_text.data(), cost_text.data() + 2, cost);
  if (error != std::errc() || end != cost_text.data() + 2) return kNotWhole;
  if (auto fault = CostFault(static_cast<std::uint64_t>(cost), kBcryptLeastCost, kBcryptMostCost,
                             "cost " + std::to_string(cost))) {
    return fault;
  }
  if (rest.size() != 22 + 31 || !AllInAlphabet(rest)) return kNotWhole;
  // bcrypt writes its bits most significant first, so the spare ones are the
  // low bits of the last character: 16 bytes of salt in 22 characters leave
  // 4 spare, 23 bytes of hash in 31 leave 2. libxcrypt writes them zero; a
  // salt with others is read without them, and no hash with others is ever
  // made, so every entry would be refused.
  const auto spare_bits_zero = [](char last, unsigned spare) {
    const auto value = kBcryptAlphabet.find(last);
    return (value & ((1u << spare) - 1)) == 0;
  };
  if (!spare_bits_zero(rest[21], 4) || !spare_bits_zero(rest.back(), 2)) {
    return kNotWhole;
  }
  return std::nullopt;
}

// $6$ [rounds=N$] SALT $ 86 characters of hash; 5000 rounds when unsaid.
std::optional<std::string> Sha512Fault(std::string_view rest) {
  long rounds = kSha512LeastRounds;
  constexpr std::string_view kRounds = "rounds=";
  if (rest.starts_with(kRounds)) {
    rest.remove_prefix(kRounds.size());
    std::string_view number;
    if (!TakeField(rest, number) || number.empty() || number[0] == '0') {
      return kNotWhole;
    }
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), rounds);
    if (error == std::errc::result_out_of_range) rounds = kSha512MostRounds + 1;
    else if (error != std::errc() || end != number.data() + number.size()) {
      return kNotWhole;
    }
  }
  // A count too large to read is said as more than the most taken.
  if (auto fault = CostFault(static_cast<std::uint64_t>(std::max(rounds, 0L)),
                             kSha512LeastRounds, kSha512MostRounds,
                             rounds > kSha512MostRounds ? std::string("too many rounds")
                                                        : std::to_string(rounds) + " rounds")) {
    return fault;
  }
  std::string_view salt;
  if (!TakeField(rest, salt) || salt.empty() || salt.size() > 16 ||
      !AllInAlphabet(salt) || rest.size() != 86 || !AllInAlphabet(rest)) {
    return kNotWhole;
  }
  // 64 bytes in 86 characters, least significant bits first: the last
  // character carries the last byte's top two bits and nothing else, so it
  // is one of the first four of the alphabet in any hash crypt makes.
  if (Base64Value(rest.back()) > 3) return kNotWhole;
  return std::nullopt;
}

}  // namespace

std::uint64_t HashMemoryBytes(std::string_view hash) {
  for (const std::string_view prefix : {"$y$", "$gy$"}) {
    if (!hash.starts_with(prefix)) continue;
    const std::string_view rest = hash.substr(prefix.size());
    return YescryptMemory(rest.substr(0, rest.find('$'))).value_or(0);
  }
  return 0;
}

std::optional<std::string> HashFault(std::string_view hash) {
  if (hash.empty()) return "is empty";
  // The shortest hash of any method is a traditional DES one of 13 letters;
  // a plain word would otherwise pass as a DES salt.
  if (hash.front() != '$' && hash.size() < 13) return "is not a password hash";
  // What libxcrypt thinks of the method, before anything else is read.
  if (hash.find('\0') == std::string_view::npos) {
    switch (crypt_checksalt(std::string(hash).c_str())) {
      case CRYPT_SALT_OK:
        break;
      case CRYPT_SALT_METHOD_LEGACY:
      case CRYPT_SALT_METHOD_DISABLED:
      case CRYPT_SALT_TOO_CHEAP:
        return "uses a weak hashing method";
      default:
        return "is not a password hash";
    }
  } else if (hash.front() != '$') {
    return "is not a password hash";
  }
  for (const std::string_view prefix : {"$y$", "$gy$"}) {
    if (hash.starts_with(prefix)) return YescryptFault(hash.substr(prefix.size()));
  }
  for (const std::string_view prefix : {"$2b$", "$2y$", "$2a$"}) {
    if (hash.starts_with(prefix)) return BcryptFault(hash.substr(prefix.size()));
  }
  if (hash.starts_with("$6$")) return Sha512Fault(hash.substr(3));
  return "uses a hashing method not taken";
}

}  // namespace setting
