// A customer record with everything that travels with it (fields, null map,
// memo and blob) as one line of text, so that two reads can be compared and
// a difference shown at a glance.
#pragma once

#include <string>

#include "SuiteFiles.h"

namespace TavorenSuite {

std::string RecordText(CustomerFile& file);

}  // namespace TavorenSuite
