#pragma once
// The rows of the tables that compare each language's sample with its golden file.
#include <QString>
#include <QTest>

inline void addGoldenRows() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("goldenFile");
  const char *const rows[][2] = {{"Python", "python.txt"},    {"C#", "csharp.txt"}, {"PHP", "php.txt"},
                                 {"Python 3", "python3.txt"}, {"curl", "curl.txt"}, {"JavaScript", "javascript.txt"}};
  for (const auto &[language, file] : rows)
    QTest::newRow(language) << QString::fromUtf8(language) << QString::fromUtf8(file);
}
