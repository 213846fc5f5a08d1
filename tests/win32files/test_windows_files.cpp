// The file code without Qt (catalogue scan and tree, settings file) over Turkish, spaced and non-BMP
// names. Cross-compiled with MinGW and run under Wine by scripts/test-windows, where a narrow path
// conversion would go through the ANSI code page; also run natively with the other tests.
#include "batch/batchplan.h"
#include "catalogue/scan.h"
#include "catalogue/servicetree.h"
#include "common/utf8path.h"
#include "settings/storedsettings.h"
#include "tests/support/core/writefile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Raised by check and turned into the exit code by main.
int failures = 0;

// A failed check is counted and the run goes on, so one run reports all the failures it reaches. A
// caller that cannot go on after a failure has to return by itself.
void check(bool ok, const std::string &what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok)
    ++failures;
}

// On Windows preferred_separator is a wchar_t; narrowing it loses nothing, as both separators are
// ASCII.
const char separator = fs::path::preferred_separator;

// Builds the expected relative path with the platform's own separator: {"scf", "a.json"} gives
// scf/a.json, or scf\a.json on Windows.
std::string joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const auto &part : parts)
    text += (text.empty() ? "" : std::string(1, separator)) + part;
  return text;
}

void catalogueWithTurkishNames(const fs::path &base) {
  const fs::path root = base / pathFromUtf8("Şükrü Belgeler") / "json_files";
  const std::vector<std::pair<std::string, std::string>> templates = {
      {"İş Şablonları/ğüşıöç/çağrı_listele.json", "çağrı_listele.json"},
      {"scf/scf_cari kart/scf_cari kart_listele.json", "scf_cari kart_listele.json"},
      {"sis/sis_\xF0\x9F\x98\x80/sis_\xF0\x9F\x98\x80_oku.json", "sis_\xF0\x9F\x98\x80_oku.json"},
  };
  for (const auto &[relative, name] : templates)
    writeFile(root / pathFromUtf8(relative), "{}\n");

  const CatalogueScan scan = scanCatalogue(root, "");
  // Looks up the relative path by file name. A name the scan did not find yields an empty string
  // from operator[], so its check fails without an exception.
  std::map<std::string, std::string> found(scan.relativePaths.begin(), scan.relativePaths.end());
  check(scan.names.size() == 3,
        "three templates found under a Turkish folder, got " + std::to_string(scan.names.size()));
  check(found["çağrı_listele.json"] == joined({"İş Şablonları", "ğüşıöç", "çağrı_listele.json"}),
        "Turkish folder and file names come back as UTF-8: " + found["çağrı_listele.json"]);
  check(found["scf_cari kart_listele.json"] == joined({"scf", "scf_cari kart", "scf_cari kart_listele.json"}),
        "names with spaces");
  check(found["sis_\xF0\x9F\x98\x80_oku.json"] ==
            joined({"sis", "sis_\xF0\x9F\x98\x80", "sis_\xF0\x9F\x98\x80_oku.json"}),
        "a name outside the BMP");
  check(scanCatalogue(root, "çağrı").names == std::vector<std::string>{"çağrı_listele.json"}, "a Turkish filter");

  // The tree is given only file names, not folders, so the module çağrı can come only from the
  // start of çağrı_listele.json.
  const auto tree = buildServiceTree(scan.names);
  std::vector<std::string> modules;
  for (const auto &item : tree)
    modules.push_back(item.text);
  check(std::find(modules.begin(), modules.end(), "çağrı") != modules.end(), "the tree has the module çağrı");

  // The relative path leads back to the file.
  const fs::path back = root / pathFromUtf8(found["çağrı_listele.json"]);
  check(fs::is_regular_file(back), "the file is found again from its UTF-8 name");
}

void settingsUnderTurkishHome(const fs::path &base) {
  const fs::path home = base / pathFromUtf8("Şükrü \xF0\x9F\x98\x80");
  fs::create_directories(home);
  // The settings functions take the home folder as UTF-8 text, so the path is converted once here
  // and passed to each of them.
  const std::string homeText = utf8FromPath(home);
  SettingsToSave settings;
  settings.address = "http://sunucu/";
  settings.userName = "şükrü";
  settings.firmCode = "İ1";
  settings.periodCode = "ğ2";
  settings.fontSize = 12;
  settings.lang = "tr";
  const auto text = settingsFileText(settings);
  check(text.has_value(), "settings text made");
  try {
    replaceFileContent(settingsFilePath(homeText), *text);
  } catch (const std::exception &e) {
    check(false, std::string("settings written: ") + e.what());
    // The checks below read the file back, so there is nothing left to test once writing has
    // failed.
    return;
  }
  // Binary mode keeps Windows from turning CR LF into LF, so the search below sees the bytes as
  // they were written.
  std::ifstream in(home / ".orvwstester.conf", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(written.find("kullaniciadi = şükrü\n") != std::string::npos, "written in UTF-8");
  const auto read = readStoredSettings(homeText);
  check(read && read->userName == std::string("şükrü") && read->firmCode == "İ1" && read->periodCode == "ğ2" &&
            read->fontSize == 12,
        "read back from a home folder with Turkish and non-BMP letters");

  // A file written in Windows-1254 by an earlier version: "Şükrü" is DE FC 6B 72 FC there.
  const std::string legacy = "[Ayarlar]\nwsadres = http://h/\nkullaniciadi = \xDE\xFCkr\xFC\nfirmakodu = \xD0\n"
                             "donemkodu = 1\nfontsize = 14\n";
  check(settingsTextFromBytes("kullaniciadi = şükrü") == "kullaniciadi = şükrü", "UTF-8 is taken as it is");
#ifdef _WIN32
  // D0, F0, DD and FD are Ğ, ğ, İ and ı in Windows-1254 but other letters in Latin-1, so decoding
  // with the wrong table shows up here.
  check(utf8FromCodePage("\xDE\xFCkr\xFC \xD0\xF0\xDD\xFD", 1254) == "Şükrü Ğğİı", "Windows-1254 letters");
  // Replaces the settings saved above. The names differ, "Şükrü" against "şükrü", so values left
  // from the first file could not pass.
  writeFile(home / ".orvwstester.conf", legacy);
  const auto old = readStoredSettings(homeText);
  check(old && old->userName == std::string("Şükrü") && old->firmCode == "Ğ",
        "a Windows-1254 file keeps its letters (ANSI code page " + std::to_string(GetACP()) + ")");
#else
  check(settingsTextFromBytes(legacy) == legacy, "elsewhere the bytes are taken as they are");
#endif
}

// A batch picks templates by Turkish folder names, given with either separator, and a template from
// outside the catalogue keeps its module from its own name.
void batchOverTurkishFolders(const fs::path &base) {
  // The same catalogue folder that catalogueWithTurkishNames filled, so that function has to run
  // first.
  const fs::path root = base / pathFromUtf8("Şükrü Belgeler") / "json_files";
  BatchSelection selection;
  selection.services = {"İş Şablonları/ğüşıöç"};
#ifdef _WIN32
  // Ends with a separator, unlike the first selection, so both spellings of a folder are covered.
  selection.services.push_back("scf\\scf_cari kart\\");
#else
  selection.services.push_back("scf/scf_cari kart/");
#endif
  const fs::path outside = base / pathFromUtf8("Dış Klasör/ğ/scf_dış_listele.json");
  writeFile(outside, "{}\n");
  // This entry is the full path of a file, while the others are folders relative to the catalogue.
  selection.services.push_back(utf8FromPath(outside));
  const BatchPlan plan = chooseTemplates(selection, root);
  std::vector<std::string> names;
  // Marks skipped templates in the name, so a template that was found but skipped fails the
  // comparison below.
  for (const PlannedTemplate &planned : plan.templates)
    names.push_back(planned.name + (planned.skipReason.empty() ? "" : " (skipped)"));
  // The order is not that of the selection: the scf folder was chosen second but comes first, and
  // the file from outside comes last.
  check(names == std::vector<std::string>{"scf_cari kart_listele.json", "çağrı_listele.json", "scf_dış_listele.json"},
        "a batch over Turkish folder names");
  // The size is tested first so that index 2 exists. The relative path is the bare file name,
  // without the folders it lay in.
  check(plan.templates.size() == 3 && plan.templates[2].relativePath == "scf_dış_listele.json",
        "a template outside the catalogue is sent to the module of its name");
  check(plan.templates.size() == 3 && fs::is_regular_file(plan.templates[1].file),
        "the template under a Turkish folder is found");
}

} // namespace

int main() {
  const fs::path base = fs::temp_directory_path() / pathFromUtf8("orvws-dosya-sınaması");
  std::error_code ignored;
  // Clears what an interrupted run may have left, since leftover templates would change the
  // counts. With an error code passed, a missing folder or a failed removal does not throw.
  fs::remove_all(base, ignored);
  try {
    catalogueWithTurkishNames(base);
    settingsUnderTurkishHome(base);
    batchOverTurkishFolders(base);
  } catch (const std::exception &e) {
    // An exception skips the remaining functions and counts as one failure, so the run cannot end
    // as passed.
    check(false, std::string("no exception: ") + e.what());
  }
  fs::remove_all(base, ignored);
  std::printf("%d failed\n", failures);
  // Returns 1 instead of the count, because POSIX keeps only the low eight bits of an exit status
  // and 256 failures would read as success.
  return failures == 0 ? 0 : 1;
}
