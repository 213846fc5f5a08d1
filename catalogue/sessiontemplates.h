#pragma once

#include <string_view>

// True for the templates of the session calls themselves (login, logout): a word of the file name,
// cut at "_", "@", "-" and ".", is "login" or "logout".
bool isSessionTemplate(std::string_view name);
