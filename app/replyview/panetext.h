#pragma once

#include "textstore/replytext.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// A laid-out reply ready for a reply pane: as a QString for a text editor up to the large-reply size,
// above it indexed for the large-reply view.
struct PaneText {
  QString small;
  std::shared_ptr<const ReplyText> large;
};

// Nothing when cancelled while indexing. May run on any thread.
std::optional<PaneText> paneTextOf(std::string laidOut, std::size_t largeBytes,
                                   const std::atomic<bool> *cancel = nullptr);

// Below this many bytes a reply is read and laid out at once, in less time than a worker takes to start
// and a status line would be seen.
inline constexpr std::size_t kReadOnWorkerBytes = std::size_t(1) << 20;
