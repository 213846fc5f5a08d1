/*
 * Resolves the arguments of a run into an ordered plan of templates. Each argument becomes a
 * folder, a file or a catalogue name, and what it gives is collected either as keys of catalogue
 * templates or in a separate list of outside ones. Once the arguments are resolved, the name
 * patterns are applied and the plan is filled, catalogue first. Normalised paths serve as
 * identity, so one file reached by two routes is recognised as the same. An argument that gives
 * nothing ends the call with an exception, so no partial plan is returned.
 */
#include "batch/batchplan.h"

#include "catalogue/scan.h"
#include "catalogue/servicetree.h"
#include "catalogue/sessiontemplates.h"
#include "commandline/options.h"
#include "common/utf8path.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {
// The path made absolute and free of "." and "..", following links where the path exists.
fs::path normalised(const fs::path &path) {
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts do not exist. If it fails, the fallback
  // only tidies the text of the path and follows no links.
  fs::path result = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec)
    result = fs::absolute(path, ec).lexically_normal();
  return result;
}

// Compares whole components, so /a/bc is not under /a/b, while a folder counts as under itself.
// Both paths should be normalised first, since only the names are compared.
bool isUnder(const fs::path &path, const fs::path &folder) {
  auto p = path.begin();
  for (const auto &part : folder) {
    if (part.empty())
      continue; // a trailing separator
    if (p == path.end() || *p != part)
      return false;
    ++p;
  }
  return true;
}

bool hasSeparator(const std::string &text) {
  return text.find('/') != std::string::npos || text.find(fs::path::preferred_separator) != std::string::npos;
}

// A template while the selection is worked out: key tells whether two are the same file, name is
// what lookups and patterns compare.
struct Candidate {
  std::string name;
  fs::path file;
  std::string relativePath;
  bool oneByOne;
  fs::path key; // the file, normalised
};

// The catalogue's templates in the order of the window's tree, each name with the file met last.
std::vector<Candidate> catalogueInTreeOrder(const fs::path &root, const std::string &module) {
  const CatalogueScan scan = scanCatalogue(root, "");
  // Later indices overwrite earlier ones: with the names a, b, a the entry for a ends as 2. The
  // same index also serves relativePaths and folderOfName.
  std::unordered_map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < scan.names.size(); ++i)
    last[scan.names[i]] = i;
  std::vector<Candidate> ordered;
  auto addLeaf = [&](const std::string &text) {
    const auto found = last.find(text);
    if (found == last.end())
      return; // a variant group's base that has no file of its own
    const std::size_t i = found->second;
    std::string relative = scan.relativePaths[i].second;
    if (!module.empty())
      relative = module + static_cast<char>(fs::path::preferred_separator) + text;
    const fs::path file = scan.folders[scan.folderOfName[i]] / pathFromUtf8(text);
    ordered.push_back({text, file, relative, false, normalised(file)});
  };
  for (const ServiceTreeItem &moduleItem : buildServiceTree(scan.names))
    for (const ServiceTreeItem &item : moduleItem.children) {
      // An item without children is itself a template; one with children is a group, of which only
      // the leaves are added.
      if (item.children.empty())
        addLeaf(item.text);
      for (const ServiceTreeItem &leaf : item.children)
        addLeaf(leaf.text);
    }
  return ordered;
}

// Every template below a folder outside the catalogue, in the same order, with modules from their names.
std::vector<Candidate> outsideFolder(const fs::path &folder, const fs::path &root, const std::string &module) {
  // The relative paths set by this call are provisional: the loop replaces each through
  // relativePathFor, which knows the real root and the module.
  std::vector<Candidate> found = catalogueInTreeOrder(folder, "");
  for (Candidate &candidate : found)
    candidate.relativePath = relativePathFor(candidate.file, root, module);
  return found;
}
} // namespace

void checkModuleCode(const std::string &module) {
  // The size counts bytes and the ranges are plain ASCII, so şc, three bytes in UTF-8, is refused
  // whatever the locale.
  const bool plain = module.size() == 3 && std::all_of(module.begin(), module.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                     });
  if (!plain)
    throw UsageError("--module needs a module code of three letters or digits, such as scf");
}

std::string relativePathFor(const fs::path &file, const fs::path &root, const std::string &module) {
  const std::string name = utf8FromPath(file.filename());
  const char separator = static_cast<char>(fs::path::preferred_separator);
  if (!module.empty())
    return module + separator + name;
  // Links are resolved before the test, so a file reached through a link into root still gets a
  // catalogue path.
  const fs::path absoluteFile = normalised(file);
  if (isUnder(absoluteFile, normalised(root)))
    return relativeTemplatePath(absoluteFile.parent_path(), name, separator);
  return name;
}

bool globMatch(std::string_view pattern, std::string_view name) {
  // Iterative matching with one remembered star: linear in practice, never exponential.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  // Length taken from the lead byte: 0xC5 gives 2. A continuation byte, where a retry after a star
  // may start, counts as one, and the minimum keeps a cut-off sequence from running past the end
  // of the name.
  auto characterLength = [&](std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(name[at]);
    std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, name.size() - at);
  };
  // Whether name[n] matches the set starting at pattern[p] ('['); sets end after their ']'.
  auto matchSet = [&](std::size_t &end) {
    std::size_t i = p + 1;
    const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negate)
      ++i;
    bool matched = false;
    bool first = true;
    // A ] right after the opening is a member, so []a] matches ] or a. A hyphen just before the
    // closing bracket is literal, because a range needs an end other than ].
    for (; i < pattern.size() && (first || pattern[i] != ']'); ++i, first = false) {
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        matched |= name[n] >= pattern[i] && name[n] <= pattern[i + 2];
        i += 2;
      } else {
        matched |= name[n] == pattern[i];
      }
    }
    if (i >= pattern.size())
      return std::optional<bool>(); // no closing bracket: the '[' stands for itself
    end = i + 1;
    return std::optional<bool>(matched != negate);
  };
  while (n < name.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        // The star first matches nothing; its place and the current position are kept so that a
        // later mismatch can lengthen it.
        starP = p++;
        starN = n;
        continue;
      }
      if (pattern[p] == '?') {
        ++p;
        n += characterLength(n);
        continue;
      }
      if (pattern[p] == '[') {
        std::size_t end = 0;
        // An empty optional means an unclosed bracket, compared literally below. A closed set that
        // does not match falls through to the retry.
        if (const auto set = matchSet(end)) {
          if (*set) {
            p = end;
            ++n;
            continue;
          }
        } else if (name[n] == '[') {
          ++p;
          ++n;
          continue;
        }
      } else if (pattern[p] == name[n]) {
        ++p;
        ++n;
        continue;
      }
    }
    if (starP == std::string_view::npos)
      return false;
    // Lets the last star take one more byte and tries the rest again. With *ab and aab, the a at 0
    // fits but b fails at 1; the star then takes the first a, and ab matches from 1.
    p = starP + 1;
    n = ++starN;
  }
  // The name is used up, so the rest of the pattern must be able to match nothing: abc* accepts
  // abc, abc? does not.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

BatchPlan chooseTemplates(const BatchSelection &selection, const fs::path &root) {
  if (!selection.module.empty())
    checkModuleCode(selection.module);
  BatchPlan plan;
  plan.batch = selection.all || selection.services.size() > 1;

  std::optional<std::vector<Candidate>> catalogue;
  // Scans on first use and keeps the result, so a run given just folders outside root does not
  // read the catalogue at all.
  auto catalogueTemplates = [&]() -> const std::vector<Candidate> & {
    if (!catalogue)
      catalogue = catalogueInTreeOrder(root, selection.module);
    return *catalogue;
  };
  std::set<fs::path> chosenFromCatalogue; // files, normalised
  // The subset of the chosen files that were named singly. A template met through --all and also
  // by name is in both sets, and being named wins.
  std::set<fs::path> namedFromCatalogue;
  std::vector<Candidate> outside;
  std::set<fs::path> outsideSeen;
  const fs::path rootPath = normalised(root);

  auto chooseOutside = [&](Candidate candidate) {
    if (outsideSeen.insert(candidate.key).second)
      outside.push_back(std::move(candidate));
  };
  auto chooseFolder = [&](const fs::path &folder) {
    plan.batch = true;
    const fs::path folderPath = normalised(folder);
    // Decided on the normalised path, so a folder written with .. or reached by a link is still
    // recognised as part of the catalogue.
    if (isUnder(folderPath, rootPath)) {
      std::size_t count = 0;
      for (const Candidate &candidate : catalogueTemplates())
        if (isUnder(candidate.key, folderPath)) {
          chosenFromCatalogue.insert(candidate.key);
          ++count;
        }
      if (count == 0)
        throw std::runtime_error("no template below " + utf8FromPath(folder));
      return;
    }
    const std::vector<Candidate> found = outsideFolder(folder, root, selection.module);
    if (found.empty())
      throw std::runtime_error("no template below " + utf8FromPath(folder));
    for (const Candidate &candidate : found)
      chooseOutside(candidate);
  };

  std::error_code ec;
  for (const std::string &service : selection.services) {
    // Joining an absolute path to root yields that path itself, so absolute folders are caught
    // here too. A folder under root is tried before one relative to the working directory.
    const fs::path underRoot = root / pathFromUtf8(service);
    if (fs::is_directory(underRoot, ec)) {
      chooseFolder(underRoot);
      continue;
    }
    if (hasSeparator(service)) {
      const fs::path given = pathFromUtf8(service);
      if (fs::is_directory(given, ec)) {
        chooseFolder(given);
        continue;
      }
      if (!fs::is_regular_file(given, ec))
        throw std::runtime_error("no template file " + service);
      const fs::path file = normalised(given);
      bool inCatalogue = false;
      // A path that leads to a catalogue template is treated like its name, keeping its place in
      // the tree order. Just the rest goes to the outside list.
      for (const Candidate &candidate : catalogueTemplates())
        if (candidate.key == file) {
          chosenFromCatalogue.insert(file);
          namedFromCatalogue.insert(file);
          inCatalogue = true;
        }
      if (!inCatalogue)
        chooseOutside({utf8FromPath(file.filename()), file, relativePathFor(file, root, selection.module), true, file});
      continue;
    }
    bool found = false;
    for (const Candidate &candidate : catalogueTemplates())
      if (candidate.name == service) {
        chosenFromCatalogue.insert(candidate.key);
        namedFromCatalogue.insert(candidate.key);
        found = true;
      }
    if (!found)
      throw std::runtime_error("no template " + service + " in " + utf8FromPath(root));
  }
  if (selection.all) {
    if (catalogueTemplates().empty())
      throw std::runtime_error("no template in " + utf8FromPath(root));
    for (const Candidate &candidate : catalogueTemplates())
      chosenFromCatalogue.insert(candidate.key);
  }

  // Exclusion wins over inclusion: with include scf_* and exclude *_listele*,
  // scf_carikart_listele.json is dropped. The patterns also apply to templates named singly, so
  // the plan can end up empty without an exception.
  auto picked = [&](const std::string &name) {
    if (!selection.include.empty() &&
        std::none_of(selection.include.begin(), selection.include.end(),
                     [&](const std::string &pattern) { return globMatch(pattern, name); }))
      return false;
    return std::none_of(selection.exclude.begin(), selection.exclude.end(),
                        [&](const std::string &pattern) { return globMatch(pattern, name); });
  };
  auto add = [&](const Candidate &candidate, bool oneByOne) {
    if (!picked(candidate.name))
      return;
    PlannedTemplate planned{candidate.name, candidate.file, candidate.relativePath, {}, oneByOne};
    // The template stays in the plan with its reason, unlike one dropped by a pattern, which
    // leaves no trace.
    if (!oneByOne && isSessionTemplate(candidate.name))
      planned.skipReason = "opens or ends a session";
    plan.templates.push_back(std::move(planned));
  };
  // Walks the catalogue rather than the set, because the set is sorted by path and would lose the
  // tree order.
  if (!chosenFromCatalogue.empty())
    for (const Candidate &candidate : catalogueTemplates())
      if (chosenFromCatalogue.count(candidate.key) != 0)
        add(candidate, namedFromCatalogue.count(candidate.key) != 0);
  for (const Candidate &candidate : outside)
    add(candidate, candidate.oneByOne);
  return plan;
}
