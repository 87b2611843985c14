// A signal's name as the tests use it in their own names.
#pragma once

#include <string>

namespace testing_support {

// "INT", "RTMIN_3" and the like.
std::string SignalName(int signal_number);

}  // namespace testing_support
