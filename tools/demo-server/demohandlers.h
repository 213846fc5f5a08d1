#pragma once

#include "demoenvelope.h"

#include <QJsonObject>

#include <atomic>
#include <functional>
#include <map>
#include <string>

// What a handler may change in the service: the keys that new records get.
struct Context {
  std::atomic<long long> &nextKey;
};

using Handler = std::function<Envelope(const QJsonObject &args, Context &)>;

// The handler of every service of the shipped catalogue, by service name.
const std::map<std::string, Handler> &services();
