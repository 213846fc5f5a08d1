/*
 * Turns a flat list of file names into a tree of modules, variant groups and leaves in two passes.
 * The first sorts the names and files them under their module, gathering names with an "@" by the
 * text before it. The second builds the items, which needs the finished groups: "." sorts before
 * "@", so "a_b.json" comes up before its variants are known.
 */
#include "catalogue/servicetree.h"

#include "catalogue/scan.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

std::vector<ServiceTreeItem> buildServiceTree(const std::vector<std::string> &jsonList) {
  std::vector<std::string> names = jsonList;
  std::sort(names.begin(), names.end()); // UTF-8 byte order is code-point order

  struct ModuleEntries {
    std::vector<std::string> order;
    std::unordered_set<std::string> seen;
  };
  std::map<std::string, ModuleEntries> modules;
  std::unordered_map<std::string, std::vector<std::string>> groups;

  for (const auto &name : names) {
    const std::string module = moduleOfName(name);
    std::string entry = name;
    const size_t at = name.find('@');
    if (at != std::string::npos) {
      const std::string base = name.substr(0, at);
      auto group = groups.find(base);
      if (group == groups.end())
        groups.emplace(base, std::vector<std::string>{base + ".json", name});
      else
        group->second.push_back(name);
      entry = base;
    }
    ModuleEntries &entries = modules[module];
    // Several variants share one base, which must appear once, at the place of the first.
    if (entries.seen.insert(entry).second)
      entries.order.push_back(entry);
  }

  std::vector<ServiceTreeItem> tree;
  tree.reserve(modules.size());
  for (const auto &[module, entries] : modules) {
    ServiceTreeItem moduleItem{module, {}};
    for (const auto &entry : entries.order) {
      if (endsWith(entry, ".json") && groups.count(entry.substr(0, entry.find(".json"))) != 0)
        continue; // shown inside its variant group
      ServiceTreeItem item{entry, {}};
      if (!endsWith(entry, ".json")) {
        auto group = groups.find(entry);
        if (group != groups.end())
          for (const auto &leaf : group->second)
            item.children.push_back({leaf, {}});
      }
      moduleItem.children.push_back(std::move(item));
    }
    tree.push_back(std::move(moduleItem));
  }
  return tree;
}
