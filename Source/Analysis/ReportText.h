// Names as the reports and the terminal show them. A file name is bytes: it may hold control
// characters or bytes that are not UTF-8 (a Latin-1 name from an old share), and the reports
// must stay valid UTF-8 CSV and strict JSON whatever it holds.
#pragma once

#include <string>

// Text with every byte sequence that is not UTF-8 replaced by U+FFFD: readable, not exact.
std::string ValidUtf8(const std::string& Text);

// The exact bytes of Text in printable ASCII: every byte below 0x20, from 0x7F up, and '%'
// itself written %XX (upper-case hex), the rest as is. Python's
// urllib.parse.unquote_to_bytes gives the bytes back.
std::string PercentEscaped(const std::string& Text);

// Text for a terminal line: control characters (below 0x20, and 0x7F) written \xNN, so a name
// cannot move the cursor, clear the line or end the line early.
std::string TerminalText(const std::string& Text);
