#include "reset/score_list.h"

#include "console/record_line.h"

namespace reset {

std::size_t ResetListBytes() {
  return kEntries * console::FormatRecordLine(kPlaceholderName, kPlaceholderScore).size();
}

namespace {
constexpr base::Channel kScoreChannel = 1;
}  // namespace

void ResetScoreList(console::ConsoleServices& console) {
  ScoreRecord record;
  record.score = kPlaceholderScore;
  // Nothing may cut the rewrite in half, and once it is done the run must
  // not look as though it was.
  console.EnterPhase(base::RunPhase::kRewriting);
  console.OpenForOutput(kScoreChannel, kScoreListFileName);
  for (int counter = 1; counter <= kEntries; ++counter) {
    record.name = kPlaceholderName;
    console.WriteRecordLine(kScoreChannel, record.name, record.score);
  }
  console.CloseChannel(kScoreChannel);
  console.EnterPhase(base::RunPhase::kRewritten);
}

}  // namespace reset
