#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// A run's time as the history page shows it, in its table and in the comparison's header.
inline QString timeText(std::int64_t timeMs) {
  return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
