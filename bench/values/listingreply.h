#pragma once

#include <string>

// A generated listing reply in the reply envelope {"code": "200", "msg": "", "result": [...]}: records
// with codes, Turkish titles of 2 to 12 words, amounts, flags, nulls and lists of 0 to 3 address
// objects; about 350 bytes a record. The same count always gives the same bytes.
std::string makeListingReply(int records);

// A listing of records with long Turkish texts: titles, descriptions and addresses of 60 to 200
// characters with spaces (so the layout splits them at 80 columns), nested lists of 1 to 4 addresses
// each with a list of phone numbers, and 15 to 25 keys a record; about 1,500 bytes a record.
std::string makeTurkishListingReply(int records);
