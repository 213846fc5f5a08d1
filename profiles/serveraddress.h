#pragma once

#include <string>
#include <string_view>

// A base address in the form under which two spellings of one server are the same text: blanks around
// it, a user name and password, the default port (80 for http, 443 for https) and the "/" at the end
// left out; scheme and host in lower case (no scheme counts as http); and every name of this computer
// ("localhost", 127.0.0.1 in any IPv4 spelling, "::1" with or without brackets) as "localhost".
// The path keeps its case.
std::string comparableAddress(std::string_view address);

// Whether two base addresses name the same server; an empty address names none.
bool sameServerAddress(std::string_view a, std::string_view b);
