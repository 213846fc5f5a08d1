#pragma once

#include <string>

// A generated listing reply in the reply envelope {"code": "200", "msg": "", "result": [...]}: records
// with codes, Turkish titles of 2 to 12 words, amounts, flags, nulls and lists of 0 to 3 address
// objects; about 350 bytes a record. The same count always gives the same bytes.
std::string makeListingReply(int records);
