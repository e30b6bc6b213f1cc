// Text that the probe prints from outside input (tags, names) is made valid UTF-8 on one
// line: malformed bytes become U+FFFD, control characters are written as escapes, so that a
// value can neither break the UTF-8 of the output nor start a line of its own.
#pragma once

#include <string>
#include <string_view>

std::string SafeText(std::string_view Bytes);
