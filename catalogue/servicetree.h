#pragma once

#include <string>
#include <vector>

// One item of the service tree: a module, a variant group or a template leaf.
struct ServiceTreeItem {
  std::string text;
  std::vector<ServiceTreeItem> children;
};

// The module items, in order, built from a list of template file names.
std::vector<ServiceTreeItem> buildServiceTree(const std::vector<std::string> &jsonList);
