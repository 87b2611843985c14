/*
 * Checks how a line editor turns key presses into a line of text. A table of key sequences runs
 * through one parameterized test, each on a fresh editor, and compares only the finished line. Two
 * further tests drive an editor key by key, because the effect of each key, the character count
 * and the over-length flag can't be seen in the finished line.
 */
#include "console/terminal/entry_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::EntryEditor;

// Keys after the one that finishes the line are never applied: "a", "\n", "b" gives "a".
std::string Edit(const std::vector<std::string>& keys, std::size_t room = 64) {
  EntryEditor editor(room);
  for (const auto& key : keys) {
    if (editor.Apply(key) == EntryEditor::Effect::kFinished) break;
  }
  return editor.TakeEntry();
}

struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Each string reaches Apply whole, so a multi-byte character or an escape sequence is one key.
  std::vector<std::string> keys;
  std::string entry;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class Editing : public testing::TestWithParam<Case> {};

TEST_P(Editing, GivesTheLine) { EXPECT_EQ(Edit(GetParam().keys), GetParam().entry); }

INSTANTIATE_TEST_SUITE_P(
    Lines, Editing,
    testing::Values(
        Case{"typed", {"t", "u", "l", "i", "p", "\r"}, "tulip"},
        Case{"line_feed_ends", {"a", "\n", "b"}, "a"},
        Case{"delete_erases_one", {"a", "b", "\x7f", "c", "\r"}, "ac"},
        Case{"backspace_erases_one", {"a", "b", "\x08", "\r"}, "a"},
        Case{"erase_on_empty_line", {"\x7f", "a", "\r"}, "a"},
        Case{"ctrl_u_erases_all", {"a", "b", "\x15", "c", "\r"}, "c"},
        Case{"ctrl_w_erases_the_only_word", {"r", "o", "s", "e", "\x17", "t", "\r"}, "t"},
        Case{"ctrl_w_erases_the_last_word_and_spaces_after_it",
             {"a", " ", "b", "c", " ", " ", "\x17", "d", "\r"}, "a d"},
        Case{"ctrl_w_on_empty_line", {"\x17", "a", "\r"}, "a"},
        Case{"ctrl_w_erases_whole_characters", {"a", " ", "\xc3\xa9", "e", "\x17", "\r"},
             "a "},
        Case{"erases_a_whole_character", {"a", "\xc3\xa9", "\x7f", "\r"}, "a"},
        Case{"ignores_sequences_and_controls",
             {"a", "\x1b[A", "\x1b", "\t", std::string("\0", 1), "\x03", "b", "\r"},
             "ab"},
        Case{"keeps_spaces", {" ", "a", " ", "\r"}, " a "},
        Case{"ignores_broken_utf8", {"\xe2\x82", "\x80", "a", "\r"}, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryEditor, CountsEveryCharacterPastWhatItKeeps) {
  EntryEditor editor(3);
  for (const char* key : {"a", "b", "c", "d", "e"}) {
    EXPECT_EQ(editor.Apply(key), EntryEditor::Effect::kAdded);
  }
  EXPECT_EQ(editor.characters(), 5u);
  EXPECT_TRUE(editor.too_long());
  EXPECT_EQ(editor.entry(), "abc");
  // Taking back what was not kept brings the line back within bounds.
  EXPECT_EQ(editor.Apply("\x7f"), EntryEditor::Effect::kErasedOne);
  // The count is back from 5 to 3, the room given; "abc" is still whole.
  EXPECT_EQ(editor.Apply("\x7f"), EntryEditor::Effect::kErasedOne);
  EXPECT_FALSE(editor.too_long());
  // This one takes the kept "c", so the "e" that follows fits and is kept.
  EXPECT_EQ(editor.Apply("\x7f"), EntryEditor::Effect::kErasedOne);
  EXPECT_EQ(editor.Apply("e"), EntryEditor::Effect::kAdded);
  EXPECT_EQ(editor.TakeEntry(), "abe");
}

TEST(EntryEditor, CountsCharactersNotBytes) {
  EntryEditor editor(2);
  EXPECT_EQ(editor.Apply("\xc3\xa9"), EntryEditor::Effect::kAdded);
  // Six bytes so far, but two characters, which just fill the room.
  EXPECT_EQ(editor.Apply("\xf0\x9f\x8c\xb7"), EntryEditor::Effect::kAdded);
  EXPECT_EQ(editor.characters(), 2u);
  EXPECT_FALSE(editor.too_long());
  EXPECT_EQ(editor.Apply("x"), EntryEditor::Effect::kAdded);
  EXPECT_TRUE(editor.too_long());
}

}  // namespace
