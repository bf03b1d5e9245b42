// Drawing the progress line: at most ten redraws a second, each a carriage return and the new
// text over the old, so that any terminal shows it without control sequences.
#include "tool/progress_line.h"

#include <string>

#include "host/clock.h"
#include "host/console.h"
#include "host/message_language.h"
#include "tool/locale_words.h"

namespace tarvolix {

namespace {

constexpr std::uint64_t kRedrawMilliseconds = 100;

std::uint64_t mebibytes(std::uint64_t bytes) {
  return (bytes + (1u << 20) - 1) >> 20;
}

}  // namespace

ProgressLine::ProgressLine(std::uint64_t totalFiles, std::uint64_t totalBytes, bool terminal,
                           Clock clock, Writer writer, std::uint64_t delayMilliseconds)
    : totalFiles_(totalFiles),
      totalBytes_(totalBytes),
      active_(terminal),
      clock_(std::move(clock)),
      writer_(std::move(writer)),
      firstDraw_(active_ ? clock_() + delayMilliseconds : 0) {}

ProgressLine ProgressLine::onStandardError(std::uint64_t totalFiles, std::uint64_t totalBytes) {
  return ProgressLine(totalFiles, totalBytes, host::standardErrorIsTerminal(),
                      host::monotonicMilliseconds, host::writeStandardError);
}

ProgressLine::~ProgressLine() {
  finish();
}

void ProgressLine::advance(std::uint64_t bytes, bool fileDone) {
  bytes_ += bytes;
  if (fileDone) ++files_;
  if (!active_) return;
  std::uint64_t now = clock_();
  if (now < firstDraw_ || (drawnLength_ > 0 && now - lastDraw_ < kRedrawMilliseconds)) return;
  lastDraw_ = now;
  draw();
}

void ProgressLine::draw() {
  std::string files = std::to_string(files_);
  std::string totalFiles = std::to_string(totalFiles_);
  std::string bytes = std::to_string(mebibytes(bytes_));
  std::string totalBytes = std::to_string(mebibytes(totalBytes_));
  const char* format = english("%s/%s files, %s/%s MiB");
  std::string text =
      host::messagesFollowLocale()
          ? localeWords(format, {files, totalFiles, bytes, totalBytes}, host::StandardStream::error)
          : files + "/" + totalFiles + " files, " + bytes + "/" + totalBytes + " MiB";
  // The counts only grow, so each text covers the one before it.
  drawnLength_ = text.size();
  writer_("\r" + text);
}

void ProgressLine::finish() {
  if (active_ && drawnLength_ > 0) {
    std::string blank(drawnLength_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    writer_(blank);
  }
  active_ = false;
}

}  // namespace tarvolix
