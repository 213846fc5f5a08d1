#pragma once

#include <string>
#include <string_view>

// jq 1.6's messages in the window's words. jq words its errors for a shell ("(Unix shell quoting
// issues?)") and repeats the program's line after each; the window says the common ones in Turkish and
// keeps jq's own words for a tooltip.

// A compile error in Turkish: "1. satırda beklenmeyen ')' (beklenen: sorgunun sonu)", "1. satırda
// tanımsız işlev: foo/0"; several are joined by "; ". program, when given, names the character jq
// calls INVALID_CHARACTER (jq gives the line, not the column). What is not known is given as jq words
// it, without the shell hint.
std::string jqCompileErrorUserText(std::string_view message, std::string_view program = {});
// A runtime error in Turkish ("metin içinde \"b\" alanı aranamaz"); the rest as jq words it.
std::string jqRuntimeErrorUserText(std::string_view message);
// jq's own words without the shell hint and the "jq: 1 compile error" count.
std::string jqMessagePlain(std::string_view message);
