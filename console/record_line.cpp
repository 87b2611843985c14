/*
 * Doubles each quote inside the name, so A"B with 5 gives "A""B",5 and then CR LF.
 */
#include "console/record_line.h"

namespace console {

std::string FormatRecordLine(const base::Text& name, long number) {
  std::string line = "\"";
  for (char c : name) {
    line += c;
    if (c == '"') line += '"';
  }
  line += "\",";
  line += std::to_string(number);
  line += "\r\n";
  return line;
}

}  // namespace console
