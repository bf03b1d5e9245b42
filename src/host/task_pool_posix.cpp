// The task pool on POSIX systems: std::thread workers taking tasks from one queue in order,
// and turns kept with a mutex and a condition.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/task_pool.h"

namespace tarvolix::host {

struct TaskPoolParts {
  std::mutex mutex;
  std::condition_variable handed;  // a task was handed, or the pool ends
  std::condition_variable ended;   // a task ended
  std::deque<std::function<void()>> tasks;
  std::size_t running = 0;
  bool ending = false;
  std::vector<std::thread> threads;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      handed.wait(lock, [&] { return ending || !tasks.empty(); });
      if (tasks.empty()) return;
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      ++running;
      lock.unlock();
      task();
      lock.lock();
      --running;
      ended.notify_all();
    }
  }
};

TaskPool::TaskPool(unsigned threads) : parts_(std::make_unique<TaskPoolParts>()) {
  unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  threads = std::max(1u, std::min(threads, processors));
  for (unsigned i = 0; i < threads; ++i) {
    parts_->threads.emplace_back([parts = parts_.get()] { parts->work(); });
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(parts_->mutex);
    parts_->ending = true;
  }
  parts_->handed.notify_all();
  for (std::thread& thread : parts_->threads) thread.join();
}

void TaskPool::run(std::function<void()> task) {
  {
    std::lock_guard lock(parts_->mutex);
    parts_->tasks.push_back(std::move(task));
  }
  parts_->handed.notify_one();
}

void TaskPool::wait() {
  std::unique_lock lock(parts_->mutex);
  parts_->ended.wait(lock, [&] { return parts_->tasks.empty() && parts_->running == 0; });
}

struct TakingTurnsParts {
  std::atomic<std::uint64_t> next{0};
  std::atomic<unsigned> waiting{0};
  std::mutex mutex;
  std::condition_variable passed;
};

TakingTurns::TakingTurns() : parts_(std::make_unique<TakingTurnsParts>()) {}

TakingTurns::~TakingTurns() = default;

void TakingTurns::take(std::uint64_t turn) {
  // A turn is mostly a few system calls away: looked for a while before sleeping on it.
  for (int i = 0; i < 1000; ++i) {
    if (parts_->next.load(std::memory_order_acquire) == turn) return;
    std::this_thread::yield();
  }
  std::unique_lock lock(parts_->mutex);
  parts_->waiting.fetch_add(1);
  parts_->passed.wait(lock, [&] { return parts_->next.load(std::memory_order_acquire) == turn; });
  parts_->waiting.fetch_sub(1);
}

void TakingTurns::pass() {
  {
    std::lock_guard lock(parts_->mutex);
    parts_->next.fetch_add(1, std::memory_order_release);
  }
  if (parts_->waiting.load() > 0) parts_->passed.notify_all();
}

bool tasksRunOnThreads() {
  return true;
}

}  // namespace tarvolix::host
