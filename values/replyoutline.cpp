#include "values/replyoutline.h"

#include "common/failure.h"
#include "values/replyreader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Records read at once: small enough to stay in the caches, large enough that reading a batch costs
// little beside its records.
constexpr std::size_t kBatchBytes = 256 * 1024;
// A list with fewer elements could fit a line of the layout; one that long never does.
constexpr std::size_t kMinListElements = 32;
// The long list is looked for this deep at most (the envelope and an object or two in it).
constexpr std::size_t kMaxPathDepth = 4;
} // namespace

// One pass over the bytes that finds the longest list reached through object members only, its
// elements' boundaries in batches and the keys on the way to it. It knows strings and brackets only:
// everything else is left to the reader, which reads the outline and each batch, and a reply the scan
// reads wrongly fails there (and is then read whole).
class OutlineScan {
public:
  OutlineScan(std::string_view bytes, std::size_t minListBytes) : s_(bytes), minListBytes_(minListBytes) {}

  bool run() {
    std::size_t i = 0;
    if (s_.size() >= 4 && std::memchr(s_.data(), 0, 4) != nullptr)
      return false; // UTF-16 or UTF-32
    if (s_.substr(0, 3) == "\xEF\xBB\xBF")
      i = 3;
    bool rootSeen = false;
    for (; i < s_.size(); ++i) {
      const char c = s_[i];
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        continue;
      if (stack_.empty() && rootSeen)
        return false; // something after the root
      if (!stack_.empty() && stack_.back().list && c != ',' && c != ']')
        stack_.back().sawValue = true;
      switch (c) {
      case '"': {
        const std::size_t close = stringEnd(i);
        if (close == std::string_view::npos)
          return false;
        if (!stack_.empty() && !stack_.back().list && stack_.back().expectKey) {
          Frame &object = stack_.back();
          object.expectKey = false;
          ++object.keys;
          object.key = {i, close + 1};
          if (object.eligible && std::memchr(s_.data() + i, '\\', close - i) != nullptr)
            return false; // keys on the way are compared as written
        }
        i = close;
        break;
      }
      case '{':
      case '[':
        open(c == '[', i);
        rootSeen = true;
        break;
      case '}':
      case ']':
        if (stack_.empty() || stack_.back().list != (c == ']'))
          return false;
        close(i);
        break;
      case ',':
        if (stack_.empty())
          return false;
        if (stack_.back().list)
          elementEnded(stack_.back(), i);
        else
          stack_.back().expectKey = true;
        break;
      default:
        if (stack_.empty())
          return false; // a scalar root has no list
        break;
      }
    }
    return stack_.empty() && best_.found;
  }

  // The outline's frame for the list found; false when a key on its way comes twice.
  bool fill(ReplyOutline &outline) {
    outline.listBegin_ = best_.begin;
    outline.listEnd_ = best_.end;
    outline.count_ = best_.count;
    outline.batches_ = std::move(best_.batches);
    outline.path_.clear();
    for (const auto &[from, to] : best_.path)
      outline.path_.emplace_back(s_.substr(from, to - from));
    pathKeyCounts_.clear();
    for (std::size_t begin : best_.ancestors) {
      const auto found = std::lower_bound(objectKeys_.begin(), objectKeys_.end(), std::pair{begin, std::size_t(0)});
      if (found == objectKeys_.end() || found->first != begin)
        return false;
      pathKeyCounts_.push_back(found->second);
    }
    return true;
  }
  const std::vector<std::size_t> &pathKeyCounts() const { return pathKeyCounts_; }

private:
  struct Frame {
    bool list;
    bool eligible;
    std::size_t begin;
    std::pair<std::size_t, std::size_t> keyToHere; // the key of the member this is the value of
    // objects
    bool expectKey = true;
    std::size_t keys = 0;
    std::pair<std::size_t, std::size_t> key{0, 0};
    // lists
    bool sawValue = false;
    std::size_t count = 0, batchBegin = 0, batchCount = 0;
    std::vector<ReplyOutline::Batch> batches;
  };
  struct Best {
    bool found = false;
    std::size_t begin = 0, end = 0, count = 0;
    std::vector<ReplyOutline::Batch> batches;
    std::vector<std::pair<std::size_t, std::size_t>> path;
    std::vector<std::size_t> ancestors; // where the objects on the way begin
  };

  // The closing quote of the string opening at `at`.
  std::size_t stringEnd(std::size_t at) const {
    std::size_t from = at + 1;
    for (;;) {
      const void *quote = std::memchr(s_.data() + from, '"', s_.size() - from);
      if (quote == nullptr)
        return std::string_view::npos;
      const auto q = std::size_t(static_cast<const char *>(quote) - s_.data());
      std::size_t backslashes = 0;
      while (q - backslashes > at + 1 && s_[q - backslashes - 1] == '\\')
        ++backslashes;
      if (backslashes % 2 == 0)
        return q;
      from = q + 1;
    }
  }

  void open(bool list, std::size_t at) {
    Frame frame;
    frame.list = list;
    frame.begin = at;
    const bool underObject = !stack_.empty() && !stack_.back().list;
    frame.eligible = (stack_.empty() || (underObject && stack_.back().eligible)) && stack_.size() < kMaxPathDepth;
    if (underObject)
      frame.keyToHere = stack_.back().key;
    frame.batchBegin = at + 1;
    stack_.push_back(std::move(frame));
  }

  void elementEnded(Frame &list, std::size_t at) {
    ++list.count;
    if (!list.eligible)
      return;
    ++list.batchCount;
    if (at - list.batchBegin >= kBatchBytes) {
      list.batches.push_back({list.batchBegin, at, list.batchCount});
      list.batchBegin = at + 1;
      list.batchCount = 0;
    }
  }

  void close(std::size_t at) {
    Frame &frame = stack_.back();
    if (frame.list && frame.sawValue)
      elementEnded(frame, at);
    if (frame.eligible && frame.list) {
      if (frame.batchCount > 0)
        frame.batches.push_back({frame.batchBegin, at, frame.batchCount});
      const std::size_t bytes = at + 1 - frame.begin;
      if (bytes >= minListBytes_ && frame.count >= kMinListElements && bytes > best_.end - best_.begin) {
        best_.found = true;
        best_.begin = frame.begin;
        best_.end = at + 1;
        best_.count = frame.count;
        best_.batches = std::move(frame.batches);
        best_.path.clear();
        best_.ancestors.clear();
        for (std::size_t k = 1; k < stack_.size(); ++k) {
          best_.path.push_back(stack_[k].keyToHere);
          best_.ancestors.push_back(stack_[k - 1].begin);
        }
      }
    } else if (frame.eligible) {
      objectKeys_.emplace_back(frame.begin, frame.keys); // sorted by where they begin once the root closes
    }
    stack_.pop_back();
    if (stack_.empty())
      std::sort(objectKeys_.begin(), objectKeys_.end());
  }

  std::string_view s_;
  std::size_t minListBytes_;
  std::vector<Frame> stack_;
  Best best_;
  std::vector<std::pair<std::size_t, std::size_t>> objectKeys_; // where an object on a way begins, its keys
  std::vector<std::size_t> pathKeyCounts_;
};

std::optional<ReplyOutline> ReplyOutline::find(std::string_view reply, std::size_t minListBytes) {
  OutlineScan scan(reply, minListBytes);
  ReplyOutline outline;
  if (!scan.run() || !scan.fill(outline))
    return std::nullopt;
  try {
    std::string rest;
    rest.reserve(reply.size() - outline.listBytes() + 2);
    rest.append(reply.substr(0, outline.listBegin_));
    rest.append("[]");
    rest.append(reply.substr(outline.listEnd_));
    outline.tree_ = readJsonReply(rest);
    WsValue *node = &outline.tree_;
    for (std::size_t k = 0; k < outline.path_.size(); ++k) {
      // A key that comes twice leaves fewer members than keys: its later value took the place.
      if (node->kind() != WsValue::Kind::Object || node->members().size() != scan.pathKeyCounts()[k])
        return std::nullopt;
      const WsValue key = readJsonReply(outline.path_[k]);
      node = const_cast<WsValue *>(node->findMember(key.utf8View()));
      if (node == nullptr)
        return std::nullopt;
    }
    if (node->kind() != WsValue::Kind::List || !node->elements().empty())
      return std::nullopt;
    outline.standIn_ = node;
  } catch (const std::exception &) {
    return std::nullopt; // read whole, the reply says what is wrong with it where it is
  }
  return outline;
}

ReplyOutline::ReplyOutline(ReplyOutline &&other) noexcept
    : tree_(std::move(other.tree_)), standIn_(other.standIn_ == &other.tree_ ? &tree_ : other.standIn_),
      listBegin_(other.listBegin_), listEnd_(other.listEnd_), count_(other.count_), batches_(std::move(other.batches_)),
      path_(std::move(other.path_)) {
  other.standIn_ = nullptr;
}

WsValue ReplyOutline::takeTreeWithPlaceholders() {
  standIn_->reserve(count_);
  for (std::size_t i = 0; i < count_; ++i)
    standIn_->appendElement(WsValue());
  standIn_ = nullptr;
  return std::move(tree_);
}

ReplyOutline::Parts::~Parts() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable())
    reader_.join();
}

ReplyOutline::Parts::Read ReplyOutline::Parts::readBatch(std::size_t index, std::string &scratch) const {
  const Batch &batch = outline_.batches_[index];
  scratch.assign(1, '[');
  scratch.append(reply_.substr(batch.begin, batch.end - batch.begin));
  scratch.push_back(']');
  Read read;
  read.end = batch.end;
  try {
    read.elements = readJsonReply(scratch);
  } catch (const std::exception &) {
    read.failed = true; // the whole reply's reading tells where
    return read;
  }
  read.failed = read.elements.kind() != WsValue::Kind::List || read.elements.elements().size() != batch.count;
  return read;
}

void ReplyOutline::Parts::readAhead() {
  constexpr std::size_t kAhead = 4;
  std::string scratch;
  std::vector<WsValue> spent;
  for (std::size_t index = 0;; ++index) {
    {
      const std::lock_guard lock(mutex_);
      spent.swap(spent_);
    }
    spent.clear();
    Read read;
    if (index < outline_.batches_.size())
      read = readBatch(index, scratch);
    const bool last = index >= outline_.batches_.size() || read.failed;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || ready_.size() < kAhead; });
    if (stop_)
      return;
    ready_.push_back(std::move(read));
    changed_.notify_all();
    if (last)
      return;
  }
}

void ReplyOutline::Parts::spent(WsValue batch) {
  const std::lock_guard lock(mutex_);
  spent_.push_back(std::move(batch));
}

WsValue ReplyOutline::Parts::next() {
  if (given_)
    return WsValue();
  if (!reader_.joinable())
    reader_ = std::thread([this] { readAhead(); });
  Read read;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    read = std::move(ready_.front());
    ready_.pop_front();
  }
  changed_.notify_all();
  if (read.failed)
    throw ReplyLayoutNeedsWhole{};
  given_ = read.elements.isNull();
  if (read_ && !given_)
    read_(read.end);
  return std::move(read.elements);
}

void formatOutlinedReplyTo(std::string_view reply, ReplyOutline &outline, const std::function<void(std::size_t)> &read,
                           const std::function<void(std::string_view)> &write) {
  ReplyOutline::Parts parts(outline, reply, read);
  formatReplyTo(outline.tree(), outline.standIn(), parts, write);
}
