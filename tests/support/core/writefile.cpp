/*
 * Writes bytes to a file in binary mode, replacing what it held.
 */
#include "tests/support/core/writefile.h"

#include <fstream>
#include <system_error>

bool writeFile(const std::filesystem::path &file, std::string_view bytes) {
  // Taking the error code keeps create_directories() from throwing; if the folder is missing,
  // opening the file fails instead.
  std::error_code failure;
  if (file.has_parent_path())
    std::filesystem::create_directories(file.parent_path(), failure);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, since buffered bytes may fail to reach the file only now.
  out.close();
  return !out.fail();
}
