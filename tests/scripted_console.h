// A console that plays keys and an entry from a script and writes down every
// call, so that the dialogue can be checked without a terminal.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/console_services.h"

namespace testing_support {

// Ends the dialogue from inside a call: PollKey throws it once the keys run out, EndProgram throws
// it after recording itself. Code that drives the dialogue has to catch it.
struct ScriptEnded {};

class ScriptedConsole final : public console::ConsoleServices {
 public:
  ScriptedConsole(std::deque<base::Text> keys, base::Text entry)
      : keys_(std::move(keys)), entry_(std::move(entry)) {}

  // The recorded calls in order, one string each: the method's name, then its arguments parted by
  // spaces. Moving to row 5, column 10 gives "MoveCursor 5 10".
  const std::vector<std::string>& calls() const { return calls_; }
  std::size_t keys_left() const { return keys_.size(); }

  void ClearScreen() override { calls_.push_back("ClearScreen"); }
  // std::to_string turns the flag into a digit, so hiding the cursor is recorded as
  // "SetCursorVisible 0".
  void SetCursorVisible(bool visible) override {
    calls_.push_back("SetCursorVisible " + std::to_string(visible));
  }
  void SetTextWidth(int columns) override {
    calls_.push_back("SetTextWidth " + std::to_string(columns));
  }
  void ResetTextViewport() override { calls_.push_back("ResetTextViewport"); }
  void SetLineWrap(bool wrap) override {
    calls_.push_back("SetLineWrap " + std::to_string(wrap));
  }
  void SetForeground(base::ColourIndex colour) override {
    calls_.push_back("SetForeground " + std::to_string(colour));
  }
  void MoveCursor(base::ScreenPosition position) override {
    calls_.push_back("MoveCursor " + std::to_string(position.row) + " " +
                     std::to_string(position.column));
  }
  void PrintLine(const base::Text& text) override { calls_.push_back("PrintLine " + text); }
  // Takes the next key off the front and leaves no entry in calls(). An empty script throws
  // instead of returning, since a dialogue that polls until a key comes would otherwise loop for
  // ever.
  base::Text PollKey() override {
    if (keys_.empty()) throw ScriptEnded();
    base::Text key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // The same entry comes back however often it is asked for; unlike a key, it is not used up.
  base::Text ReadEntry() override {
    calls_.push_back("ReadEntry");
    return entry_;
  }
  void OpenForOutput(base::Channel channel, const base::Text& name) override {
    calls_.push_back("OpenForOutput " + std::to_string(channel) + " " + name);
  }
  void WriteRecordLine(base::Channel channel, const base::Text& name, long number) override {
    calls_.push_back("WriteRecordLine " + std::to_string(channel) + " " + name +
                     " " + std::to_string(number));
  }
  void CloseChannel(base::Channel channel) override {
    calls_.push_back("CloseChannel " + std::to_string(channel));
  }
  void EnterPhase(base::RunPhase phase) override {
    calls_.push_back("EnterPhase " + std::to_string(static_cast<int>(phase)));
  }
  // The method may not return, so it throws to hand control back to the test.
  [[noreturn]] void EndProgram() override {
    calls_.push_back("EndProgram");
    throw ScriptEnded();
  }

 private:
  std::deque<base::Text> keys_;
  base::Text entry_;
  std::vector<std::string> calls_;
};

}  // namespace testing_support
