// The progress line of long copies: files and bytes done of the total, redrawn in place on
// a terminal once the work has taken a while, and cleared at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvolix {

class ProgressLine {
 public:
  using Clock = std::function<std::uint64_t()>;  // milliseconds, never going back
  using Writer = std::function<void(std::string_view)>;

  // Draws nothing unless `terminal`; first draws once `delayMilliseconds` have passed.
  ProgressLine(std::uint64_t totalFiles, std::uint64_t totalBytes, bool terminal, Clock clock,
               Writer writer, std::uint64_t delayMilliseconds = 1000);
  // A progress line on standard error, drawn only when that is a terminal.
  static ProgressLine onStandardError(std::uint64_t totalFiles, std::uint64_t totalBytes);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  // Counts `bytes` more done, and a whole file more when `fileDone`.
  void advance(std::uint64_t bytes, bool fileDone);
  // Clears the line if it was drawn; nothing is drawn after this.
  void finish();

 private:
  void draw();

  std::uint64_t totalFiles_;
  std::uint64_t totalBytes_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  bool active_;
  Clock clock_;
  Writer writer_;
  std::uint64_t firstDraw_;
  std::uint64_t lastDraw_ = 0;
  std::size_t drawnLength_ = 0;
};

}  // namespace tarvolix
