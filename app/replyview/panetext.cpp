#include "app/replyview/panetext.h"

#include "common/failure.h"
#include "common/hugepages.h"
#include "wsclient/values/replyformat.h"

#include <algorithm>
#include <utility>

namespace {
// Shares of the whole, as measured on listings of 100,000 and 1,000,000 records: reading about half,
// the layout a third, the line index the rest. The layout is about 1.7 times the reply.
constexpr double kReadShare = 0.55, kLayoutShare = 0.30, kIndexShare = 0.15;
constexpr double kLayoutPerReplyByte = 1.7;
} // namespace

void PrepareSteps::tell(double part) const {
  if (cancel_.load(std::memory_order_relaxed))
    throw WsCancelled();
  percent_.store(std::clamp(int(part * 100), 0, 99), std::memory_order_relaxed);
}

void PrepareSteps::read(std::size_t bytesRead) const {
  tell(kReadShare * std::min(1.0, double(bytesRead) / double(std::max<std::size_t>(replyBytes_, 1))));
}

void PrepareSteps::laidOut(std::size_t bytesWritten) const {
  const double expected = kLayoutPerReplyByte * double(std::max<std::size_t>(replyBytes_, 1));
  tell(kReadShare + kLayoutShare * std::min(1.0, double(bytesWritten) / expected));
}

void PrepareSteps::indexed(std::size_t done, std::size_t total) const {
  tell(kReadShare + kLayoutShare + kIndexShare * (double(done) / double(std::max<std::size_t>(total, 1))));
}

namespace {
// The layout written in pieces, so that it tells its progress.
std::string layOutWithProgress(const WsValue &value, std::size_t replyBytes, const PrepareSteps &steps) {
  std::string out;
  // Room for the usual layout at once (no regrowth), in huge pages where the system has them.
  out.reserve(replyBytes * 2);
  adviseHugePages(out.data(), out.capacity());
  std::size_t told = 0;
  formatReplyTo(value, [&](std::string_view piece) {
    out.append(piece);
    if (out.size() - told >= (std::size_t(1) << 20)) {
      told = out.size();
      steps.laidOut(told);
    }
  });
  return out;
}

std::optional<PaneText> paneTextFrom(std::string laidOut, std::size_t largeBytes, const std::atomic<bool> *cancel,
                                     const PrepareSteps *steps) {
  PaneText text;
  if (laidOut.size() <= largeBytes) {
    text.small = QString::fromStdString(laidOut);
    return text;
  }
  IndexControl control;
  control.cancelled = cancel;
  if (steps != nullptr)
    control.progress = [steps](std::size_t done, std::size_t total) { steps->indexed(done, total); };
  std::optional<ReplyText> indexed = ReplyText::build(std::move(laidOut), control);
  if (!indexed)
    return std::nullopt;
  text.large = std::make_shared<const ReplyText>(std::move(*indexed));
  return text;
}
} // namespace

std::optional<PaneText> paneTextWithProgress(const WsValue &value, std::size_t replyBytes, std::size_t largeBytes,
                                             const PrepareSteps &steps) {
  return paneTextFrom(layOutWithProgress(value, replyBytes, steps), largeBytes, &steps.cancel(), &steps);
}

std::optional<PaneText> paneTextOf(std::string laidOut, std::size_t largeBytes, const std::atomic<bool> *cancel) {
  return paneTextFrom(std::move(laidOut), largeBytes, cancel, nullptr);
}
