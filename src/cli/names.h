#pragma once

#include "cli/console.h"

#include <string>
#include <vector>

namespace kvt::cli {

// The whole console program: reads the command line and the words, and
// writes the names. Returns the exit status: 0, 1 when a word was skipped or
// output or input failed, 2 for a mistake on the command line.
int runNames(const std::vector<std::string> &arguments, Console &console);

} // namespace kvt::cli
