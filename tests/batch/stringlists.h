#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// A test's list of texts as the batch code takes it.
inline std::vector<std::string> toStd(const QStringList &list) {
  std::vector<std::string> out;
  for (const QString &item : list)
    out.push_back(item.toStdString());
  return out;
}
