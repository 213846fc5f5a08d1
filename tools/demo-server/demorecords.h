#pragma once

#include "demojson.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Deterministic demo records: record i of a kind is the same on every run and every machine.
struct RecordKind {
  const char *name;
  size_t total;
  DemoJson (*make)(size_t index);
};

// Other records of the same kinds and shapes for every seed but 0, which gives the records of earlier
// versions; set before the server answers.
void setDataSeed(uint64_t seed);

// The kinds the listing services serve; nullptr for an unknown name.
const RecordKind *recordKind(const std::string &name);
// Serves `count` customer cards instead of 100,000, for measuring replies far larger than usual.
void setCustomerCount(size_t count);

// The firms, periods, branches and warehouses the demo user may work in.
DemoJson authorisedFirms();
