#include "demolisting.h"

#include "common/asciitext.h"
#include "common/hugepages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Far beyond any listing, and small enough that offset plus limit cannot overflow.
constexpr long long maxCount = 1000000000000LL;
// Every record is tested against every filter, so their number bounds the work of one listing; an "in"
// list is bounded as database servers bound theirs, and far beyond what a caller types or generates.
constexpr qsizetype kMaxFilters = 100;
constexpr qsizetype kMaxInValues = 10000;

bool readCount(const QJsonValue &value, long long fallback, long long &out) {
  if (value.isUndefined() || value.isNull()) {
    out = fallback;
    return true;
  }
  if (value.isDouble()) {
    const double d = value.toDouble();
    if (d < 0 || d != std::floor(d))
      return false;
    out = static_cast<long long>(std::min(d, static_cast<double>(maxCount)));
    return true;
  }
  if (value.isString()) {
    bool ok = false;
    out = value.toString().toLongLong(&ok);
    if (!ok || out < 0)
      return false;
    out = std::min(out, maxCount); // offset + limit must not overflow
    return true;
  }
  return false;
}

// -1, 0, 1; null and missing sort first.
int compareValues(const DemoJson *a, const DemoJson *b) {
  const bool aNull = !a || a->kind == DemoJson::Kind::Null;
  const bool bNull = !b || b->kind == DemoJson::Kind::Null;
  if (aNull || bNull)
    return aNull == bNull ? 0 : (aNull ? -1 : 1);
  if (a->isNumber() && b->isNumber())
    return a->toDouble() < b->toDouble() ? -1 : (a->toDouble() > b->toDouble() ? 1 : 0);
  if (a->kind == DemoJson::Kind::Bool && b->kind == DemoJson::Kind::Bool)
    return a->boolean == b->boolean ? 0 : (a->boolean ? 1 : -1);
  return a->text.compare(b->text) < 0 ? -1 : (a->text == b->text ? 0 : 1);
}

DemoJson fromQt(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Bool:
    return DemoJson(v.toBool());
  case QJsonValue::Double: {
    const double d = v.toDouble();
    if (d == std::floor(d) && std::fabs(d) < 9e15)
      return DemoJson(static_cast<int64_t>(d));
    return DemoJson(d);
  }
  case QJsonValue::String:
    return DemoJson(text(v.toString()));
  case QJsonValue::Array: {
    DemoJson list = DemoJson::array();
    for (const auto &item : v.toArray())
      list.push(fromQt(item));
    return list;
  }
  case QJsonValue::Object: {
    DemoJson object = DemoJson::object();
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
      object.add(text(it.key()), fromQt(it.value()));
    return object;
  }
  default:
    return DemoJson();
  }
}

// SQL LIKE: "%" any run of characters, "_" one character. Iterative, with one backtracking point (the
// last "%" seen), so a pattern of any length is matched in time bounded by value size times pattern size.
bool likeMatch(const std::string &value, const std::string &pattern) {
  size_t vi = 0;
  size_t pi = 0;
  size_t starPattern = std::string::npos;
  size_t starValue = 0;
  while (vi < value.size()) {
    if (pi < pattern.size() && pattern[pi] == '%') {
      while (pi < pattern.size() && pattern[pi] == '%')
        ++pi;
      starPattern = pi;
      starValue = vi;
    } else if (pi < pattern.size() && (pattern[pi] == '_' || pattern[pi] == value[vi])) {
      ++vi;
      ++pi;
    } else if (starPattern != std::string::npos) {
      pi = starPattern;
      vi = ++starValue;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == '%')
    ++pi;
  return pi == pattern.size();
}

// A run of "%" means what one "%" means; collapsed once per filter, not once per record.
std::string collapsePercentRuns(const std::string &pattern) {
  std::string out;
  for (const char c : pattern)
    if (c != '%' || out.empty() || out.back() != '%')
      out += c;
  return out;
}

// The values of an "in" filter, looked up in constant time rather than compared one by one. Answers as
// compareValues() == 0 against each of them would: null matches null, numbers and booleans match by
// value within their kind, and any other pair by text (numbers and booleans carry an empty text).
class ValueSet {
public:
  explicit ValueSet(const std::vector<DemoJson> &items) {
    for (const auto &item : items) {
      if (item.kind == DemoJson::Kind::Null) {
        null_ = true;
        continue;
      }
      texts_.insert(item.text);
      if (item.isNumber())
        numbers_.insert(normalised(item.toDouble()));
      else if (item.kind == DemoJson::Kind::Bool)
        (item.boolean ? true_ : false_) = true;
      if (!item.isNumber() && item.text.empty())
        emptyTextBesidesNumbers_ = true;
      if (item.kind != DemoJson::Kind::Bool && item.text.empty())
        emptyTextBesidesBools_ = true;
    }
  }

  bool contains(const DemoJson *value) const {
    if (!value || value->kind == DemoJson::Kind::Null)
      return null_;
    if (value->isNumber())
      return numbers_.count(normalised(value->toDouble())) != 0 || emptyTextBesidesNumbers_;
    if (value->kind == DemoJson::Kind::Bool)
      return (value->boolean ? true_ : false_) || emptyTextBesidesBools_;
    return texts_.count(value->text) != 0;
  }

private:
  static double normalised(double d) { return d == 0 ? 0.0 : d; } // -0 equals 0 but hashes apart

  bool null_ = false;
  bool true_ = false;
  bool false_ = false;
  bool emptyTextBesidesNumbers_ = false;
  bool emptyTextBesidesBools_ = false;
  std::unordered_set<double> numbers_;
  std::unordered_set<std::string> texts_;
};

struct Filter {
  std::string field;
  std::string op;
  DemoJson value;
  std::shared_ptr<const ValueSet> values; // for "in"

  bool matches(const DemoJson &record) const {
    const DemoJson *found = record.find(field);
    if (op == "in")
      return values->contains(found);
    if (op == "like" || op == "ilike") {
      if (!found || found->kind != DemoJson::Kind::String)
        return false;
      return likeMatch(op == "like" ? found->text : asciiLower(found->text), value.text);
    }
    const int c = compareValues(found, &value);
    if (op == "=")
      return c == 0;
    if (op == "<>" || op == "!=")
      return c != 0;
    if (op == "<")
      return c < 0;
    if (op == "<=")
      return c <= 0;
    if (op == ">")
      return c > 0;
    return c >= 0; // ">="
  }
};

struct Sort {
  std::string field;
  bool descending = false;
};

std::mutex orderMutex;
std::map<std::string, std::shared_ptr<const std::vector<size_t>>> orders;

std::shared_ptr<const std::vector<size_t>> cachedOrder(const std::string &key) {
  const std::lock_guard lock(orderMutex);
  const auto found = orders.find(key);
  return found == orders.end() ? nullptr : found->second;
}

void rememberOrder(const std::string &key, std::shared_ptr<const std::vector<size_t>> order) {
  const std::lock_guard lock(orderMutex);
  if (orders.size() >= 32)
    orders.clear();
  orders[key] = std::move(order);
}

} // namespace

Envelope listing(const RecordKind &kind, const QJsonObject &args) {
  long long limit = 0;
  long long offset = 0;
  if (!readCount(args.value("limit"), 100, limit) || !readCount(args.value("offset"), 0, offset))
    return failure("400", "limit ve offset negatif olmayan tam sayılar olmalıdır.");
  const DemoJson sample = kind.make(0);
  auto knownField = [&](const std::string &name) { return sample.find(name) != nullptr; };

  std::vector<Filter> filters;
  const QJsonValue filterValue = args.value("filters");
  if (!filterValue.isUndefined() && !filterValue.isNull() && !filterValue.isArray())
    return failure("400", "filters bir liste olmalıdır.");
  if (filterValue.toArray().size() > kMaxFilters)
    return failure("400", "En çok " + std::to_string(kMaxFilters) + " filtre verilebilir.");
  for (const auto &item : filterValue.toArray()) {
    const QJsonObject f = item.toObject();
    const std::string op = asciiLower(text(f.value("operator").toString("=")));
    const qsizetype valueCount = f.value("value").toArray().size();
    if (op == "in" && valueCount > kMaxInValues)
      return failure("400", "in işleciyle en çok " + std::to_string(kMaxInValues) + " değer verilebilir; bu filtrede " +
                                std::to_string(valueCount) + " değer var.");
    Filter filter{text(f.value("field").toString()), op, fromQt(f.value("value")), nullptr};
    if (!knownField(filter.field))
      return failure("400", "Bilinmeyen filtre alanı: " + filter.field);
    static const std::vector<std::string> operators = {"=", "<>", "!=", "<", "<=", ">", ">=", "like", "ilike", "in"};
    if (std::find(operators.begin(), operators.end(), filter.op) == operators.end())
      return failure("400", "Bilinmeyen filtre işleci: " + filter.op);
    if (filter.op == "like" || filter.op == "ilike")
      filter.value.text = collapsePercentRuns(filter.op == "ilike" ? asciiLower(filter.value.text) : filter.value.text);
    if (filter.op == "in")
      filter.values = std::make_shared<const ValueSet>(filter.value.items);
    filters.push_back(std::move(filter));
  }
  std::vector<Sort> sorts;
  const QJsonValue sortValue = args.value("sorts");
  if (!sortValue.isUndefined() && !sortValue.isNull() && !sortValue.isArray())
    return failure("400", "sorts bir liste olmalıdır.");
  for (const auto &item : sortValue.toArray()) {
    const QJsonObject s = item.toObject();
    Sort sort{text(s.value("field").toString(s.value("column").toString())),
              asciiLower(text(s.value("order").toString("asc"))) == "desc"};
    if (!knownField(sort.field))
      return failure("400", "Bilinmeyen sıralama alanı: " + sort.field);
    sorts.push_back(std::move(sort));
  }

  std::vector<std::string> fields;
  for (const auto &f : args.value("params").toObject().value("alanlar").toArray())
    fields.push_back(text(f.toString()));
  auto shaped = [&](DemoJson record) {
    if (fields.empty())
      return record;
    DemoJson kept = DemoJson::object();
    for (auto &[key, value] : record.members)
      if (std::find(fields.begin(), fields.end(), key) != fields.end())
        kept.add(key, std::move(value));
    return kept;
  };

  std::string records = "[";
  size_t expected = 0; // records this listing will hold
  auto write = [&](size_t index) {
    const bool first = records.size() == 1;
    if (!first)
      records += ", ";
    appendJson(shaped(kind.make(index)), records);
    // Records of a kind are about the same length: room for all of them after the first, so that a
    // listing of many thousands is not copied again at every doubling.
    if (first && expected > 1) {
      records.reserve(records.size() * (expected + 1) * 9 / 8 + 64);
      adviseHugePages(records.data() + records.size(), records.capacity() - records.size());
    }
  };
  auto finished = [&] {
    records += ']';
    Envelope reply;
    reply.result = DemoJson::raw(std::move(records));
    return reply;
  };
  const auto total = static_cast<long long>(kind.total);
  if (filters.empty() && sorts.empty()) {
    const long long end = std::min(total, offset + limit);
    expected = static_cast<size_t>(std::max(0LL, end - offset));
    for (long long i = offset; i < end; ++i)
      write(static_cast<size_t>(i));
    return finished();
  }
  // Records are made again from their index, so only the matching indexes (in their sorted order)
  // are kept; the order of one kind, filters and sorts is remembered, so paging through it is quick.
  const std::string cacheKey =
      std::string(kind.name) + "|" +
      QJsonDocument(args.value("filters").toArray()).toJson(QJsonDocument::Compact).toStdString() + "|" +
      QJsonDocument(args.value("sorts").toArray()).toJson(QJsonDocument::Compact).toStdString();
  std::shared_ptr<const std::vector<size_t>> order = cachedOrder(cacheKey);
  if (!order) {
    struct Match {
      size_t index;
      std::vector<DemoJson> keys;
    };
    std::vector<Match> found;
    for (size_t i = 0; i < kind.total; ++i) {
      DemoJson record = kind.make(i);
      if (!std::all_of(filters.begin(), filters.end(), [&](const Filter &f) { return f.matches(record); }))
        continue;
      Match match{i, {}};
      for (const auto &sort : sorts)
        match.keys.push_back(*record.find(sort.field));
      found.push_back(std::move(match));
    }
    std::stable_sort(found.begin(), found.end(), [&](const Match &a, const Match &b) {
      for (size_t k = 0; k < sorts.size(); ++k) {
        const int c = compareValues(&a.keys[k], &b.keys[k]);
        if (c != 0)
          return sorts[k].descending ? c > 0 : c < 0;
      }
      return false;
    });
    auto indexes = std::make_shared<std::vector<size_t>>();
    indexes->reserve(found.size());
    for (const auto &match : found)
      indexes->push_back(match.index);
    order = indexes;
    rememberOrder(cacheKey, order);
  }
  const auto &matches = *order;
  const auto count = static_cast<long long>(matches.size());
  expected = static_cast<size_t>(std::max(0LL, std::min(count, offset + limit) - offset));
  for (long long i = offset; i < std::min(count, offset + limit); ++i)
    write(matches[static_cast<size_t>(i)]);
  return finished();
}
