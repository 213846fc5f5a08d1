#pragma once

#include "values/wsvalue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A list in a reply that can be shown as a table: its path from the reply's top ("result",
// "result.satirlar", "data[0].kalemler"; empty for a reply that is itself the list) and its length.
struct RecordList {
  std::string path;
  const WsValue *list = nullptr;
  std::size_t records = 0;
};

// A list of records: a list that holds at least one object, or an empty list.
bool isRecordList(const WsValue &value);

// The record lists of a reply, largest first (ties in the order they come in the reply). The lists
// inside records are not among them: they open from their cell. At most `limit` lists.
std::vector<RecordList> findRecordLists(const WsValue &reply, std::size_t limit = 200);

// The value at a path as findRecordLists writes it: members joined by ".", list elements as "[n]".
// A key that holds "." or "[" is matched whole where the object has it. Nullptr when the path leads
// nowhere.
const WsValue *valueAtPath(const WsValue &reply, std::string_view path);

// The path of a member or an element below a path.
std::string memberPath(const std::string &path, std::string_view key);
std::string elementPath(const std::string &path, std::size_t index);

// A path as the table shows it: its list elements counted from 1, as the table's rows are
// ("result[204]" for the row numbered 204, which valueAtPath reads as "result[203]").
std::string pathAsShown(std::string_view path);
