// The whole run of ferrite-measure: find, measure in parallel with progress, report.
#pragma once

#include <string>
#include <vector>

// Returns the exit status: 0 all measured, 1 some failed, 2 bad usage.
int RunBatch(const std::vector<std::string>& Arguments);
