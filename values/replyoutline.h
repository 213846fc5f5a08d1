#pragma once

// A large reply laid out a part at a time: its one long list of records is read a batch of records at a
// time while they are laid out, and the rest of it (the outline) is read at once. The whole tree, which
// takes about twice the reply's size, is then never held.
#include "values/replyformat.h"
#include "values/wsvalue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ReplyOutline {
public:
  // The reply's outline when it is UTF-8 JSON with a list of at least `minListBytes` reached from its
  // root through object members only (as the records of {"result": [...]}): the longest such list.
  // Nothing otherwise, and for what the scan cannot tell apart safely (escapes in the keys on the way,
  // unbalanced brackets): such a reply is read whole.
  static std::optional<ReplyOutline> find(std::string_view reply, std::size_t minListBytes);

  // The reply with the long list left empty (read from the reply's bytes without those of the list);
  // fails as readJsonReply does on what it finds wrong there.
  const WsValue &tree() const { return tree_; }
  // Where the long list stands in tree().
  const WsValue &standIn() const { return *standIn_; }
  std::size_t listBytes() const { return listEnd_ - listBegin_; }
  std::size_t count() const { return count_; }

  // The elements of the long list, a batch at a time; `read` is told the reply's bytes read so far. A
  // second thread reads a few batches ahead while the layout writes the ones before.
  class Parts : public ReplyListParts {
  public:
    Parts(const ReplyOutline &outline, std::string_view reply, std::function<void(std::size_t)> read)
        : outline_(outline), reply_(reply), read_(std::move(read)) {}
    ~Parts() override;
    Parts(const Parts &) = delete;
    Parts &operator=(const Parts &) = delete;
    std::size_t count() const override { return outline_.count_; }
    WsValue next() override;
    // Freed by the reading thread, which made it: its memory goes back where the next batch is made.
    void spent(WsValue batch) override;

  private:
    struct Read {
      WsValue elements;    // null after the last batch
      std::size_t end = 0; // the reply's bytes read with it
      bool failed = false;
    };
    Read readBatch(std::size_t index, std::string &scratch) const;
    void readAhead();
    const ReplyOutline &outline_;
    std::string_view reply_;
    std::function<void(std::size_t)> read_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Read> ready_;
    std::vector<WsValue> spent_;
    bool stop_ = false;
    bool given_ = false; // every batch was given
    std::thread reader_;
  };

  // The outline with `count()` null values in the long list, so that the record count and the
  // envelope's fields can be read from it as from the whole tree; after the layout, which must not see
  // them.
  WsValue takeTreeWithPlaceholders();

  ReplyOutline(ReplyOutline &&) noexcept;
  ReplyOutline &operator=(ReplyOutline &&) = delete;
  ReplyOutline(const ReplyOutline &) = delete;

private:
  ReplyOutline() = default;
  struct Batch {
    std::size_t begin, end; // the bytes of its elements, without the commas around them
    std::size_t count;
  };
  WsValue tree_;
  WsValue *standIn_ = nullptr;
  std::size_t listBegin_ = 0, listEnd_ = 0; // the list's brackets: [listBegin_, listEnd_)
  std::size_t count_ = 0;
  std::vector<Batch> batches_;
  std::vector<std::string> path_; // the keys (as written, quotes and all) from the root to the list

  friend class OutlineScan;
};

// The reply's layout, as formatReply gives it, written in pieces through the outline: the same text.
// Throws as readJsonReply and formatReply do, or ReplyLayoutNeedsWhole when it cannot tell.
void formatOutlinedReplyTo(std::string_view reply, ReplyOutline &outline, const std::function<void(std::size_t)> &read,
                           const std::function<void(std::string_view)> &write);
