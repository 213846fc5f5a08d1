/*
 * Keeps a map from service name to its recent programs and mirrors it in one JSON file. load()
 * replaces the map with what the file holds; remember() changes the map first and then writes all
 * of it out, not just the one service. programs() answers from memory alone, so it finds nothing
 * until one of the other two has run.
 */
#include "query/programhistory.h"

#include "values/jsonwriter.h"
#include "values/replyreader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

void ProgramHistory::load() {
  programs_.clear();
  std::ifstream in(file_, std::ios::binary);
  if (!in)
    return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    const WsValue stored = readJsonReply(bytes);
    for (const WsValue::Member &m : stored.members()) {
      if (!m.first.isText())
        continue;
      std::vector<std::string> &list = programs_[m.first.textAsUtf8()];
      for (const WsValue &p : m.second.elements())
        if (p.isText() && list.size() < kPerService)
          list.push_back(p.textAsUtf8());
    }
  } catch (const std::exception &) {
    programs_.clear(); // edited by hand or cut short: start afresh
  }
}

std::vector<std::string> ProgramHistory::programs(const std::string &service) const {
  const auto found = programs_.find(service);
  return found == programs_.end() ? std::vector<std::string>() : found->second;
}

bool ProgramHistory::remember(const std::string &service, const std::string &program) {
  std::vector<std::string> &list = programs_[service];
  // Erasing before inserting moves a known program up instead of doubling it: with a, b, c stored,
  // remembering c gives c, a, b.
  list.erase(std::remove(list.begin(), list.end(), program), list.end());
  list.insert(list.begin(), program);
  if (list.size() > kPerService)
    list.resize(kPerService);

  WsValue stored = WsValue::object();
  for (const auto &[name, items] : programs_) {
    WsValue texts = WsValue::list();
    for (const std::string &p : items)
      texts.append(WsValue::textUtf8(p));
    stored.appendMember(WsValue::textUtf8(name), std::move(texts));
  }
  std::error_code ec;
  // ec is not checked here: without the folder the write below fails and returns false, and
  // rename() sets ec anew.
  std::filesystem::create_directories(file_.parent_path(), ec);
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  {
    // The block closes the stream before rename() puts the file in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string json = writeJson(stored) + "\n";
    if (!out.write(json.data(), static_cast<std::streamsize>(json.size())) || !out.flush())
      return false;
  }
  std::filesystem::rename(temporary, file_, ec);
  return !ec;
}
