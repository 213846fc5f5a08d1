#pragma once

#include "history/historystore.h"
#include "wsclient/httpreply.h"

// The phases the transport measured, into the facts a run is recorded with.
inline void notePhases(RunFacts &facts, const PhaseTimes &times) {
  facts.dnsSeconds = times.dns;
  facts.connectSeconds = times.connect;
  facts.tlsSeconds = times.tls;
  facts.firstByteSeconds = times.firstByte;
}
