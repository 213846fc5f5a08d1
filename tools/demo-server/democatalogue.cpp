/*
 * Reads the catalogue folder into memory once and derives everything else from that list: a zip of
 * all files, HTML documentation pages, and, for any byte string, a gzip form. Only the loading
 * step touches the disk; the zip and page functions work on the entries they are given. The page
 * code parses each relative path into a page name and an anchor, groups files by both, and keeps
 * pointers into the entry list, which therefore has to stay unchanged while a page is built.
 * Failures in libzip or zlib surface as std::runtime_error, while an unreadable root just gives an
 * empty list.
 */
#include "democatalogue.h"
#include "common/xmlescape.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// True when `path` lies inside `root` (both canonical).
bool inside(const fs::path &root, const fs::path &path) {
  // Compares whole path components, so a root of /srv/cat does not contain /srv/catalogue/a.json,
  // which a plain string prefix test would accept. A path equal to the root counts as inside.
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == path.end() || *r != *p)
      return false;
  return true;
}

// Matches only a component that is exactly "..", so a file named "a..b.json" passes.
bool hasDotDot(const fs::path &relative) {
  return std::any_of(relative.begin(), relative.end(), [](const fs::path &part) { return part == ".."; });
}

} // namespace

std::vector<CatalogueEntry> loadCatalogue(const std::string &root) {
  std::vector<CatalogueEntry> entries;
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    return entries;
  // The root is resolved as well, because the targets compared with it are canonical; a root that
  // is itself reached through a link would otherwise contain none of its own files.
  const fs::path canonicalRoot = fs::canonical(root, ec);
  if (ec)
    return entries;
  // The error_code overloads keep the walk from throwing. An error while advancing ends the loop,
  // and the entries gathered so far are still sorted and returned.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // This test follows links, so a link to a regular file gets past it; the canonical path below
    // decides whether its target is acceptable.
    if (!it->is_regular_file(ec))
      continue;
    // The archive is served to anyone: a link that leads out of the catalogue is not followed.
    std::error_code linkError;
    const fs::path target = fs::canonical(it->path(), linkError);
    if (linkError || !inside(canonicalRoot, target))
      continue;
    // Lexically: fs::relative would resolve a link and give the name of its target.
    const fs::path relative = it->path().lexically_relative(root);
    if (relative.empty() || hasDotDot(relative))
      continue;
    // Binary mode keeps the bytes as they are on disk, line endings included.
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    entries.push_back({relative.generic_string(), content.str()});
  }
  // Directory iteration has no defined order; sorting gives the zip and the pages the same order
  // on each run.
  std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return a.relativePath < b.relativePath; });
  return entries;
}

std::string zipCatalogue(const std::vector<CatalogueEntry> &entries) {
  // Ownership drives the clean-up here: a libzip call that succeeds takes over the source passed
  // to it, one that fails leaves it with the caller. Each error path therefore frees exactly what
  // has not been handed over yet.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer)
    throw std::runtime_error("zip buffer could not be created");
  zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    throw std::runtime_error("zip archive could not be created");
  }
  // The archive now owns the buffer and would release it in zip_close. This extra reference keeps
  // the written bytes readable afterwards and is given back by the last zip_source_free.
  zip_source_keep(buffer);
  for (const auto &entry : entries) {
    // The final 0 tells libzip not to free the data, and it does not copy it either: the content
    // is read during zip_close, so the entries must live until then.
    zip_source_t *data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (!data || zip_file_add(archive, entry.relativePath.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(data);
      zip_discard(archive);
      zip_source_free(buffer);
      throw std::runtime_error("zip entry could not be added: " + entry.relativePath);
    }
  }
  // The archive is actually written here. A failed close leaves it open, hence the discard.
  if (zip_close(archive) < 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw std::runtime_error("zip archive could not be written");
  }
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(static_cast<size_t>(stat.size));
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    bytes.resize(read < 0 ? 0 : static_cast<size_t>(read));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  // Covers a failed stat, open or read above, and also an empty entry list, since libzip writes no
  // archive without entries.
  if (bytes.empty())
    throw std::runtime_error("zip archive is empty");
  return bytes;
}

namespace {

std::string docLink(const std::string &page) { return "doku.php?id=gelistirici:wsapi:" + page; }

// The names a file is found by in the documentation. The entry is borrowed from the caller's list,
// not owned.
struct Template {
  std::string page;   // second folder up to its first "_"
  std::string anchor; // file name up to its first ".", then up to its first "@"
  const CatalogueEntry *entry;
};

// Keeps the .json files that lie at least two folders deep. For "sis/sis_genel/login.json" the
// slashes are at 3 and 13, the second folder is "sis_genel", so the page is "sis" and the anchor
// "login".
std::vector<Template> templates(const std::vector<CatalogueEntry> &entries) {
  std::vector<Template> list;
  for (const auto &entry : entries) {
    const auto &path = entry.relativePath;
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0)
      continue;
    const auto firstSlash = path.find('/');
    const auto lastSlash = path.rfind('/');
    // Equal positions mean a single slash, so there is no second folder to name a page.
    if (firstSlash == std::string::npos || firstSlash == lastSlash)
      continue;
    const std::string second = path.substr(firstSlash + 1, path.find('/', firstSlash + 1) - firstSlash - 1);
    std::string file = path.substr(lastSlash + 1);
    std::string anchor = file.substr(0, file.find('.'));
    anchor = anchor.substr(0, anchor.find('@'));
    list.push_back({second.substr(0, second.find('_')), anchor, &entry});
  }
  return list;
}

// Leaves the body element open; each caller appends the closing tags itself.
std::string pageHead(const std::string &title) {
  return "<!DOCTYPE html>\n<html lang=\"tr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escapeMarkup(title) +
         "</title>\n<style>body{font-family:sans-serif;margin:2em;max-width:60em}pre{background:#f4f4f4;"
         "padding:1em;overflow:auto}h2{border-bottom:1px solid #ccc}</style>\n</head>\n<body>\n";
}

std::string serviceSection(const std::string &anchor, const std::vector<const Template *> &variants) {
  std::string html = "<h2 id=\"" + escapeMarkup(anchor) + "\">" + escapeMarkup(anchor) + "</h2>\n";
  for (const auto *t : variants) {
    html +=
        "<h3>" + escapeMarkup(t->entry->relativePath) + "</h3>\n<pre>" + escapeMarkup(t->entry->content) + "</pre>\n";
  }
  return html;
}

} // namespace

// Resolves the name in a fixed order: the home page, then a page, then a service anchor, and last
// a "not written yet" page. A page therefore hides a service of the same name.
std::string documentationPage(const std::vector<CatalogueEntry> &entries, const std::string &page) {
  const std::vector<Template> list = templates(entries);
  // Points into `list`, which must not grow or move once this map is filled.
  std::map<std::string, std::map<std::string, std::vector<const Template *>>> byPage; // page -> anchor -> files
  for (const auto &t : list)
    byPage[t.page][t.anchor].push_back(&t);

  std::string html;
  if (page == "anasayfa" || page.empty()) {
    html =
        pageHead("Web Servis API - Ana Sayfa") + "<h1>Web Servis API</h1>\n<p>Modüllerin servis belgeleri:</p>\n<ul>\n";
    // The count is of anchors, not files: two variants of one service count once.
    for (const auto &[name, services] : byPage)
      html += "<li><a href=\"" + docLink(name) + "\">" + escapeMarkup(name) + "</a> (" +
              std::to_string(services.size()) + " servis)</li>\n";
    return html + "</ul>\n</body>\n</html>\n";
  }
  if (const auto it = byPage.find(page); it != byPage.end()) {
    html = pageHead("Web Servis API - " + page) + "<h1>" + escapeMarkup(page) + " servisleri</h1>\n" +
           "<p>İstekler &lt;adres&gt;/&lt;modül&gt;/json adresine POST edilir; yanıt {\"code\", \"msg\", "
           "\"result\"} biçimindedir.</p>\n";
    for (const auto &[anchor, variants] : it->second)
      html += serviceSection(anchor, variants);
    return html + "<p><a href=\"" + docLink("anasayfa") + "\">Ana sayfa</a></p>\n</body>\n</html>\n";
  }
  // Pages are searched in name order, so an anchor present in several pages shows the variants of
  // the first one only.
  for (const auto &[name, services] : byPage) {
    if (const auto service = services.find(page); service != services.end()) {
      html = pageHead("Web Servis API - " + page) + serviceSection(page, service->second);
      return html + "<p><a href=\"" + docLink(name) + "\">" + escapeMarkup(name) + "</a></p>\n</body>\n</html>\n";
    }
  }
  return pageHead("Web Servis API - " + page) + "<h1>" + escapeMarkup(page) +
         "</h1>\n<p>Bu konu için henüz bir sayfa yazılmadı.</p>\n<p><a href=\"" + docLink("anasayfa") +
         "\">Ana sayfa</a></p>\n</body>\n</html>\n";
}

std::string gzipData(const std::string &data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip could not be started");
  std::string out;
  // Sized for the worst case, so that the single deflate call with Z_FINISH can complete without a
  // loop.
  out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  // Runs before the result is checked, so the zlib state is released even when the function
  // throws.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("gzip failed");
  return out;
}
