#pragma once

#include "cli/arguments.h"
#include "engine/namerecord.h"

#include <string>

namespace kvt::cli {

// Appends what `format` prints for one record; `first` tells the first
// record of a run from those after it.
void appendRecord(std::string &out, Format format, const NameRecord &record, bool first);

// Appends `text` as a JSON string, quotes included.
void appendJsonString(std::string &out, TextView text);

} // namespace kvt::cli
