#include "base/printable.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "tests/terminal_run.h"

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
      // U+202E, which reorders what follows it, as every character that
      // shows nothing or reorders is (the sweep below), and U+2030 beside
      // the bidirectional controls, which is shown.
      {"a\xe2\x80\xae" "cba\xe2\x80\xb0", "a\\xe2\\x80\\xae" "cba\xe2\x80\xb0"},
      // U+0080, the first C1 control, and U+00A0, the first after them.
      {"\xc2\x80\xc2\xa0", "\\xc2\\x80\xc2\xa0"},
      {std::string("a\0b", 3), "a\\000b"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::Printable(c.bytes), c.shown) << c.shown;
}

// Every character that Unicode's categories say shows nothing or moves what
// others show (the format characters, the line and paragraph separators,
// the controls) is escaped, and every other assigned character is shown as
// it is: the cases are every code point, as ICU sorts them.
TEST(Printable, EscapesEveryCharacterThatShowsNothingOrReordersAndNoOther) {
  std::vector<std::string> wrong;
  for (UChar32 point = 0x20; point <= 0x10FFFF; ++point) {
    if (point == '\\' || U_IS_SURROGATE(point)) continue;
    const auto category = u_charType(point);
    if (category == U_UNASSIGNED) continue;
    const bool hidden = category == U_FORMAT_CHAR || category == U_LINE_SEPARATOR ||
                        category == U_PARAGRAPH_SEPARATOR || category == U_CONTROL_CHAR;
    const std::string character = testing_support::Utf8(static_cast<uint32_t>(point));
    const std::string shown = base::Printable(character);
    const bool escaped = shown.find_first_not_of(
                             "\\x0123456789abcdef") == std::string::npos &&
                         shown.size() == 4 * character.size();
    if (hidden != escaped) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
      wrong.push_back(std::string(name) + (hidden ? " shown" : " escaped"));
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first: " << wrong.front();
}

}  // namespace

namespace {

// What bash makes of `word`: the one argument it gives printf.
std::string AsBashReadsIt(const std::string& word) {
  const std::string script = "printf %s " + word;
  std::string said;
  FILE* shell = nullptr;
  const std::string command = "bash -c " + base::ShellWord(script) + " 2>&1";
  shell = popen(command.c_str(), "r");
  if (shell == nullptr) return "(bash did not start)";
  char buffer[256];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, shell)) > 0) said.append(buffer, got);
  pclose(shell);
  return said;
}

// A name in a command that a message gives is one shell word that names
// exactly it: pasted, the command acts on that name and runs nothing else.
TEST(ShellWord, NamesExactlyTheBytesAndRunsNothing) {
  const struct {
    std::string bytes;
    std::string word;
  } cases[] = {
      {"score-reset.conf", "score-reset.conf"},
      {"/var/games/quest", "/var/games/quest"},
      {"my games", "'my games'"},
      {"x$(touch${IFS}PWNED)", "'x$(touch${IFS}PWNED)'"},
      {"it's", "'it'\\''s'"},
      {"`id`;*", "'`id`;*'"},
      {"-rf", "./-rf"},
      {"a\nb\x1b", "'a'$'\\012''b'$'\\033'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"", "''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(base::ShellWord(c.bytes), c.word);
    const std::string named = c.bytes.starts_with("-") ? "./" + c.bytes : c.bytes;
    EXPECT_EQ(AsBashReadsIt(base::ShellWord(c.bytes)), named);
  }
}

}  // namespace
