#pragma once

#include <string>
#include <vector>

// One template of the catalogue folder; relativePath uses "/" (e.g. "sis/sis_genel/login.json").
struct CatalogueEntry {
  std::string relativePath;
  std::string content;
};

// Every file below root, sorted by relative path; empty when the folder is missing.
std::vector<CatalogueEntry> loadCatalogue(const std::string &root);

// The catalogue as zip archive bytes, one entry per file with its relative path; throws std::runtime_error.
std::string zipCatalogue(const std::vector<CatalogueEntry> &entries);

// The HTML documentation page for the page name of "doku.php?id=gelistirici:wsapi:<page>".
std::string documentationPage(const std::vector<CatalogueEntry> &entries, const std::string &page);

// gzip-compresses data (one member).
std::string gzipData(const std::string &data);
