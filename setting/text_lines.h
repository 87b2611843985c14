// Small text helpers that the setting's reader and its writer share.
#pragma once

#include <string>
#include <string_view>
#include <vector>


namespace setting {

// The lines of a text, each without its LF or CR LF; a last line without an
// end still counts, an empty text has none.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace setting
