#include "profiles/keptlines.h"

#include "common/asciitext.h"

#include <algorithm>
#include <optional>
#include <set>

namespace {
enum class LineKind { Blank, Comment, Header, Key, Continuation };

struct Line {
  std::string text; // as it stood, without its line end
  LineKind kind = LineKind::Blank;
  std::string key;    // a key line's key, lower case
  std::string indent; // the blanks before a header or key line
};

struct Block {
  std::string name;
  std::vector<Line> lead;  // comments directly above the header
  std::string header;      // the header line as it stood
  std::vector<Line> lines; // after the header
};

constexpr std::string_view kBlanks = " \t\f\v\r\n";

bool isBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

// The lines as SettingsDocument::parse splits them: "\r\n", "\r" and "\n" end a line.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r')
      continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    lines.emplace_back(text.substr(start));
  return lines;
}

// Each line told apart by the reading rules of SettingsDocument::parse, which has read this text.
std::vector<Line> classified(std::string_view text) {
  std::vector<Line> lines;
  bool inValue = false;
  std::size_t indentLevel = 0;
  for (std::string &raw : splitLines(text)) {
    Line line;
    line.text = std::move(raw);
    const std::string_view content = trimmed(line.text, kBlanks);
    if (content.empty() || content.front() == '#' || content.front() == ';') {
      line.kind = content.empty() ? LineKind::Blank : LineKind::Comment;
      lines.push_back(std::move(line));
      continue;
    }
    std::size_t indent = 0;
    while (indent < line.text.size() && isBlank(line.text[indent]))
      ++indent;
    if (inValue && indent > indentLevel) {
      line.kind = LineKind::Continuation;
      lines.push_back(std::move(line));
      continue;
    }
    indentLevel = indent;
    line.indent = line.text.substr(0, indent);
    if (content.size() > 2 && content.front() == '[' && content.back() == ']') {
      line.kind = LineKind::Header;
      line.key = std::string(content.substr(1, content.size() - 2));
      inValue = false;
    } else {
      line.kind = LineKind::Key;
      line.key = asciiLower(trimmed(content.substr(0, content.find_first_of("=:")), kBlanks));
      inValue = true;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The comment lines directly above a header (no blank line between), moved out of the lines before.
std::vector<Line> leadOf(std::vector<Line> &before, bool keepFirstLines) {
  auto start = before.end();
  while (start != before.begin() && std::prev(start)->kind == LineKind::Comment)
    --start;
  if (keepFirstLines && start == before.begin())
    return {};
  std::vector<Line> lead(std::make_move_iterator(start), std::make_move_iterator(before.end()));
  before.erase(start, before.end());
  return lead;
}

// The lines before the first section and one block per section. The comments directly above a header
// go with its section, but those that open the file, which speak of the file.
std::vector<Block> blocksOf(std::string_view text, std::vector<Line> &preamble) {
  std::vector<Block> blocks;
  for (Line &line : classified(text)) {
    if (line.kind == LineKind::Header) {
      Block block;
      block.name = line.key;
      block.header = line.text;
      block.lead = blocks.empty() ? leadOf(preamble, true) : leadOf(blocks.back().lines, false);
      blocks.push_back(std::move(block));
    } else {
      (blocks.empty() ? preamble : blocks.back().lines).push_back(std::move(line));
    }
  }
  return blocks;
}

// An entry's lines, each begun with the indent of the key line it stands for, so that the lines after
// it read as they did.
std::string entryText(const std::string &indent, const std::string &key, const std::string &value) {
  const std::string plain = writeSettingsEntry(key, value);
  std::string text;
  std::size_t start = 0;
  while (start < plain.size()) {
    const std::size_t end = plain.find('\n', start);
    text += indent + plain.substr(start, end - start + 1);
    start = end + 1;
  }
  return text;
}

std::string blockText(const Block &block, const SectionToWrite &section, const std::set<std::string> &ownKeys) {
  std::string text;
  for (const Line &line : block.lead)
    text += line.text + "\n";
  if (block.name == section.name) {
    text += block.header + "\n";
  } else {
    const std::size_t indent = block.header.find('[');
    text += block.header.substr(0, indent) + "[" + section.name + "]\n";
  }
  std::set<std::string> written;
  std::vector<std::string> body;
  std::size_t afterLastKey = 0; // where new keys go
  std::string lastIndent;
  bool keepContinuation = true;
  for (const Line &line : block.lines) {
    switch (line.kind) {
    case LineKind::Blank:
    case LineKind::Comment:
      body.push_back(line.text + "\n");
      break;
    case LineKind::Continuation:
      if (keepContinuation) {
        body.push_back(line.text + "\n");
        afterLastKey = body.size();
      }
      break;
    case LineKind::Header:
      break; // never inside a block
    case LineKind::Key: {
      lastIndent = line.indent;
      const auto entry = std::find_if(section.entries.begin(), section.entries.end(),
                                      [&](const auto &e) { return asciiLower(e.first) == line.key; });
      if (entry != section.entries.end() && written.insert(line.key).second) {
        body.push_back(entryText(line.indent, entry->first, entry->second));
        keepContinuation = false;
      } else {
        keepContinuation = ownKeys.count(line.key) == 0; // a key of its own that the section lost goes
        if (keepContinuation)
          body.push_back(line.text + "\n");
      }
      afterLastKey = body.size();
      break;
    }
    }
  }
  std::string added;
  for (const auto &[key, value] : section.entries)
    if (written.count(asciiLower(key)) == 0)
      added += entryText(lastIndent, key, value);
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(afterLastKey), added);
  for (const std::string &part : body)
    text += part;
  return text;
}

// A blank line before what follows, unless the text is empty or ends with one already.
void separate(std::string &text) {
  if (text.empty())
    return;
  if (text.back() != '\n')
    text += '\n';
  const std::size_t end = text.size() - 1;
  const std::size_t before = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  if (!trimmed(std::string_view(text).substr(start, end - start), kBlanks).empty())
    text += '\n';
}
} // namespace

std::string textKeepingHandLines(std::string_view previous, const std::vector<SectionToWrite> &sections,
                                 const std::vector<std::string> &ownKeys, std::string_view freshPreamble) {
  std::vector<Line> preamble;
  std::vector<Block> blocks = blocksOf(previous, preamble);
  std::erase_if(blocks, [](const Block &b) { return b.name == "DEFAULT"; });
  const std::set<std::string> keys(ownKeys.begin(), ownKeys.end());
  std::set<std::string> newNames, oldNames;
  for (const SectionToWrite &s : sections)
    newNames.insert(s.name);
  for (const Block &b : blocks)
    oldNames.insert(b.name);

  std::string text;
  if (trimmed(previous, kBlanks).empty())
    text = freshPreamble;
  for (const Line &line : preamble)
    text += line.text + "\n";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const SectionToWrite &section = sections[i];
    const Block *block = nullptr;
    for (const Block &b : blocks)
      if (b.name == section.name)
        block = &b;
    // A rename keeps the place: the section at this place whose name is gone, under a name that is new.
    if (block == nullptr && i < blocks.size() && newNames.count(blocks[i].name) == 0 &&
        oldNames.count(section.name) == 0)
      block = &blocks[i];
    if (block != nullptr) {
      text += blockText(*block, section, keys);
    } else {
      separate(text);
      text += writeSettingsSection(section.name, section.entries);
    }
  }
  return text;
}
