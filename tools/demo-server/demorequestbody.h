#pragma once

#include <httplib.h>

#include <optional>
#include <string>

// Refuses, before a byte of its body is read, a request whose body the server will not read: one that
// announces more than kMaxBodyBytes (413) or a length that is no number (400), and one of a method that
// nothing here serves but that carries a body (405). For the pre-routing handler: true when the reply
// is set; the connection is then closed after it.
bool refuseUnreadBody(const httplib::Request &req, httplib::Response &res);

// The body of a POST, read up to kMaxBodyBytes after any Content-Encoding is undone. Nothing when it is
// larger (413) or cannot be read (400): the reply is then set and the connection closed after it.
std::optional<std::string> readRequestBody(const httplib::Request &req, const httplib::ContentReader &reader,
                                           httplib::Response &res);
