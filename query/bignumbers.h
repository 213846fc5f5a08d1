#pragma once

#include "values/wsvalue.h"

#include <gmpxx.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct QueryNumberNotes;

// jq keeps every number as a double, exact only up to 2^53. ReplyNumbers remembers the reply's
// integers beyond that edge by their nearest double, so that a result number with the same double can
// be shown as the reply's exact integer again.
class ReplyNumbers {
public:
  explicit ReplyNumbers(const WsValue &reply);

  bool hasNonFinite() const { return hasNonFinite_; }           // NaN or an infinity: not JSON for jq
  bool hasLoneSurrogates() const { return hasLoneSurrogates_; } // jq reads them as U+FFFD

  // Puts the reply's exact integers back into a result and counts what it did and could not do.
  void restore(WsValue &result, QueryNumberNotes &notes) const;

private:
  std::unordered_map<double, std::vector<mpz_class>> integers_;
  std::unordered_set<double> floats_; // the reply's floats beyond 2^53: jq keeps them as they are
  bool hasNonFinite_ = false;
  bool hasLoneSurrogates_ = false;
};

// 2^53: below it every integer is a double of its own; from it on, two integers may share one.
inline constexpr double kExactDoubleEdge = 9007199254740992.0;
