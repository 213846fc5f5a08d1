// Finding and reading the template that orvws run and orvws sample are given.
#include "batch/templatelookup.h"

#include "batch/batchplan.h"
#include "catalogue/datafolder.h"
#include "common/utf8path.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

std::string readWholeFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + utf8FromPath(path));
  // An empty file gives an empty string, not an error: only a failed open throws.
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::pair<std::filesystem::path, std::string>
locateTemplate(const std::string &service, const std::filesystem::path &root, const std::string &module) {
  // Goes through the selection of a batch, so a single template is found by the same rules as in a
  // batch run.
  BatchSelection selection;
  selection.services = {service};
  selection.module = module;
  const BatchPlan plan = chooseTemplates(selection, root);
  // Anything but exactly one template is refused, which also makes front() below valid.
  if (plan.templates.size() != 1)
    throw std::runtime_error(service + " is a folder, not a template");
  return {plan.templates.front().file, plan.templates.front().relativePath};
}

std::filesystem::path defaultCatalogue(const std::filesystem::path &exeDir) {
  if (runsInstalled(exeDir)) {
    const std::filesystem::path copy = userDataFolder() / "json_files";
    // With an error code, a missing or unreachable folder counts as absent instead of throwing,
    // and the shipped catalogue is used.
    std::error_code error;
    if (std::filesystem::is_directory(copy, error))
      return copy;
  }
  return shippedDataFolder(exeDir) / "json_files";
}
