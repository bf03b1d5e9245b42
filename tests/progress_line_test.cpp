// The progress line: drawn only on a terminal and only once the work has taken a while,
// redrawn in place at a bounded rate, and cleared at the end.
#include "tool/progress_line.h"

#include <gtest/gtest.h>

namespace tarvolix {

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

struct Screen {
  std::uint64_t now = 5000;
  std::string written;

  ProgressLine line(std::uint64_t files, std::uint64_t bytes, bool terminal) {
    return ProgressLine(
        files, bytes, terminal, [this] { return now; },
        [this](std::string_view text) { written += text; });
  }
};

TEST(ProgressLine, NothingWhenNotATerminal) {
  Screen screen;
  {
    ProgressLine line = screen.line(2, 3 * kMiB, false);
    screen.now += 60000;
    line.advance(kMiB, true);
    line.advance(kMiB, true);
  }
  EXPECT_EQ(screen.written, "");
}

TEST(ProgressLine, DrawnAfterTheDelayRedrawnInPlaceAndCleared) {
  Screen screen;
  ProgressLine line = screen.line(1500, 210 * kMiB, true);
  line.advance(kMiB, true);
  screen.now += 999;
  line.advance(kMiB, true);
  EXPECT_EQ(screen.written, "");  // a short run shows nothing

  screen.now += 1;
  line.advance(kMiB, true);
  EXPECT_EQ(screen.written, "\r3/1500 files, 3/210 MiB");
  screen.written.clear();
  screen.now += 50;
  line.advance(100 * kMiB, false);  // too soon after the last draw
  EXPECT_EQ(screen.written, "");
  screen.now += 50;
  line.advance(77 * kMiB, true);
  EXPECT_EQ(screen.written, "\r4/1500 files, 180/210 MiB");

  screen.written.clear();
  line.finish();
  EXPECT_EQ(screen.written, "\r" + std::string(25, ' ') + "\r");
  screen.written.clear();
  screen.now += 1000;
  line.advance(kMiB, true);
  line.finish();
  EXPECT_EQ(screen.written, "");  // nothing after the end
}

}  // namespace

}  // namespace tarvolix
