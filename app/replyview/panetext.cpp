#include "app/replyview/panetext.h"

#include <utility>

std::optional<PaneText> paneTextOf(std::string laidOut, std::size_t largeBytes, const std::atomic<bool> *cancel) {
  PaneText text;
  if (laidOut.size() <= largeBytes) {
    text.small = QString::fromStdString(laidOut);
    return text;
  }
  IndexControl control;
  control.cancelled = cancel;
  std::optional<ReplyText> indexed = ReplyText::build(std::move(laidOut), control);
  if (!indexed)
    return std::nullopt;
  text.large = std::make_shared<const ReplyText>(std::move(*indexed));
  return text;
}
