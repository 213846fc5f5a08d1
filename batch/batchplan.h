#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Which templates one `orvws run` runs, in which order, and which of them it leaves out.

struct PlannedTemplate {
  std::string name;           // file name, e.g. scf_carikart_listele.json
  std::filesystem::path file; // where it lies
  std::string relativePath;   // as the window's catalogue gives it; its first three characters name the module
  std::string skipReason;     // empty: run it; else why a batch leaves it out
  bool namedOneByOne = false; // named as a file or a template name, not met through a folder or --all
};

struct BatchSelection {
  std::vector<std::string> services; // template names, paths to template files, or folders, as given
  bool all = false;                  // the whole catalogue
  std::vector<std::string> include;  // file name patterns; when given, only matching templates are run
  std::vector<std::string> exclude;  // file name patterns of templates that are not run
  bool withWrites = false;           // also run, from folders and --all, templates whose names say they write
  std::string module;                // a module code for every template, instead of its own
};

struct BatchPlan {
  std::vector<PlannedTemplate> templates;
  // More than one template could be meant (several arguments, a folder, --all): result lines and
  // no reply on standard output.
  bool batch = false;
};

// The templates of a selection: those of the catalogue under root in the order of the window's tree,
// then templates from outside it in the order given; each once. A name is looked up in the catalogue
// (the file met last when two share it, as in the window); an argument that names a folder, under root
// or elsewhere, means every template below it. Templates picked through a folder or --all that open or
// end a session get a skip reason; templates named one by one never do. Throws std::runtime_error for a
// name, path or folder that gives nothing, and UsageError for a bad module code.
BatchPlan chooseTemplates(const BatchSelection &selection, const std::filesystem::path &root);

// The chosen templates (chooseTemplates), where those picked through a folder or --all that write
// (judgeTemplateFile: by the words of the name or of the service the body calls) also get a skip
// reason, unless withWrites. (batchwrites.cpp)
BatchPlan planBatch(const BatchSelection &selection, const std::filesystem::path &root);

// The relative path of a template file: as the catalogue gives it when the file lies under root; else
// its file name, so that the module is the first three letters of the name. A module code replaces both.
std::string relativePathFor(const std::filesystem::path &file, const std::filesystem::path &root,
                            const std::string &module);

// The module code is three letters or digits, as the service addresses use them; throws UsageError.
void checkModuleCode(const std::string &module);

// Shell-style file name match: "*" any run of characters, "?" one character, "[abc]" and "[a-z]" one
// of a set ("[!…]" none of it); other characters stand for themselves. Characters are UTF-8 bytes,
// except that "?" takes a whole character.
bool globMatch(std::string_view pattern, std::string_view name);
