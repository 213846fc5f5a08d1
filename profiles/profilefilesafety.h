#pragma once

#include <optional>
#include <string>

// Whether the profile file can be trusted, as ssh asks of its own files: on POSIX systems the file
// must belong to the user and be writable by nobody else, and so must its folder (root may own the
// folder), since whoever can write either can point a profile at a server of their choosing.
// Windows keeps a user's home folder private by itself: there nothing is asked.
struct FileSafetyProblem {
  std::string problem;        // English, naming the file or folder and what to do ("chmod 600 ...")
  std::string problemTurkish; // the same for the window
};

// The first problem of the file (when it exists) or its folder; nothing when there is none or the
// folder is missing.
std::optional<FileSafetyProblem> profileFileSafetyProblem(const std::string &path);
