// The task pool on Windows, whose build has no C++ threads: each task runs when it is handed,
// on the caller's thread, so that the turns come in order by themselves.
#include "host/task_pool.h"

namespace tarvolix::host {

struct TaskPoolParts {};
struct TakingTurnsParts {};

TaskPool::TaskPool(unsigned) {}

TaskPool::~TaskPool() = default;

void TaskPool::run(std::function<void()> task) {
  task();
}

void TaskPool::wait() {}

TakingTurns::TakingTurns() {}

TakingTurns::~TakingTurns() = default;

void TakingTurns::take(std::uint64_t) {}

void TakingTurns::pass() {}

bool tasksRunOnThreads() {
  return false;
}

}  // namespace tarvolix::host
