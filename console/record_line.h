#pragma once

#include "console/console_services.h"

namespace console {

// One line of a sequential record file: the name in double quotes (a quote
// inside it doubled), a comma, the number in plain decimal, then CR LF.
// Read back as CSV or by a classic sequential-file reader it gives the pair
// (name, number).
std::string FormatRecordLine(const base::Text& name, long number);

}  // namespace console
