#pragma once

#include "demoenvelope.h"
#include "demorecords.h"

#include <QJsonObject>

// One page of the records of a kind, as a listing service answers: "limit" and "offset", "filters"
// (field, operator, value), "sorts" (field, order) and "params.alanlar" (the fields to keep).
Envelope listing(const RecordKind &kind, const QJsonObject &args);
