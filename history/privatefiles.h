#pragma once

#include <filesystem>

// The history holds requests and replies, which are the user's business alone: its folders and files
// are made for their owner only, whatever the umask. Windows keeps a user's data folder private by
// itself; there these create the folders and do nothing else.

// Creates the folders of `folder` that are missing, each with mode 0700; folders that exist are left
// as they are. A folder that cannot be made is left for the opening of the file to report.
void createPrivateFolders(const std::filesystem::path &folder);

// Creates `file` (empty) when it is missing and gives it, new or old, mode 0600, without ever opening
// a file that exists: that would drop the locks of the SQLite connections of this process on it. A
// file that cannot be made is left for its user to report.
void makePrivateFile(const std::filesystem::path &file);

// Gives an existing file mode 0600; a missing one stays missing.
void restrictExistingFile(const std::filesystem::path &file);
