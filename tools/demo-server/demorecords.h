#pragma once

#include "demojson.h"

#include <cstddef>
#include <string>

// Deterministic demo records: record i of a kind is the same on every run and every machine.
struct RecordKind {
  const char *name;
  size_t total;
  DemoJson (*make)(size_t index);
};

// The kinds the listing services serve; nullptr for an unknown name.
const RecordKind *recordKind(const std::string &name);

// The firms, periods, branches and warehouses the demo user may work in.
DemoJson authorisedFirms();
