// The task pool on POSIX systems: POSIX threads taking tasks from one queue in order, and turns
// kept with a mutex and a condition (the POSIX calls themselves, which every POSIX C++ runtime
// has).
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

#include "host/task_pool.h"

namespace tarvolix::host {

namespace {

// A mutex held for one scope.
class Holding {
 public:
  explicit Holding(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;
  ~Holding() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t& mutex_;
};

unsigned processorCount() {
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace

struct TaskPoolParts {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t handed = PTHREAD_COND_INITIALIZER;  // a task was handed, or the pool ends
  pthread_cond_t ended = PTHREAD_COND_INITIALIZER;   // a task ended
  std::deque<std::function<void()>> tasks;
  std::size_t running = 0;
  bool ending = false;
  std::vector<pthread_t> threads;

  ~TaskPoolParts() {
    pthread_cond_destroy(&ended);
    pthread_cond_destroy(&handed);
    pthread_mutex_destroy(&mutex);
  }

  void work() {
    Holding holding(mutex);
    for (;;) {
      while (!ending && tasks.empty()) pthread_cond_wait(&handed, &mutex);
      if (tasks.empty()) return;
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      ++running;
      pthread_mutex_unlock(&mutex);
      task();
      pthread_mutex_lock(&mutex);
      --running;
      pthread_cond_broadcast(&ended);
    }
  }

  static void* start(void* parts) {
    static_cast<TaskPoolParts*>(parts)->work();
    return nullptr;
  }
};

TaskPool::TaskPool(unsigned threads) : parts_(std::make_unique<TaskPoolParts>()) {
  threads = std::max(1u, std::min(threads, processorCount()));
  // A thread that cannot be made leaves fewer; with none, each task runs when handed.
  for (unsigned i = 0; i < threads; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &TaskPoolParts::start, parts_.get()) != 0) break;
    parts_->threads.push_back(thread);
  }
}

TaskPool::~TaskPool() {
  {
    Holding holding(parts_->mutex);
    parts_->ending = true;
  }
  pthread_cond_broadcast(&parts_->handed);
  for (pthread_t thread : parts_->threads) pthread_join(thread, nullptr);
}

void TaskPool::run(std::function<void()> task) {
  if (parts_->threads.empty()) {
    task();
    return;
  }
  {
    Holding holding(parts_->mutex);
    parts_->tasks.push_back(std::move(task));
  }
  pthread_cond_signal(&parts_->handed);
}

void TaskPool::wait() {
  Holding holding(parts_->mutex);
  while (!parts_->tasks.empty() || parts_->running != 0) {
    pthread_cond_wait(&parts_->ended, &parts_->mutex);
  }
}

struct TakingTurnsParts {
  std::atomic<std::uint64_t> next{0};
  std::atomic<unsigned> waiting{0};
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t passed = PTHREAD_COND_INITIALIZER;

  ~TakingTurnsParts() {
    pthread_cond_destroy(&passed);
    pthread_mutex_destroy(&mutex);
  }
};

TakingTurns::TakingTurns() : parts_(std::make_unique<TakingTurnsParts>()) {}

TakingTurns::~TakingTurns() = default;

void TakingTurns::take(std::uint64_t turn) {
  // A turn is mostly a few system calls away: looked for a while before sleeping on it.
  for (int i = 0; i < 1000; ++i) {
    if (parts_->next.load(std::memory_order_acquire) == turn) return;
    sched_yield();
  }
  Holding holding(parts_->mutex);
  parts_->waiting.fetch_add(1);
  while (parts_->next.load(std::memory_order_acquire) != turn) {
    pthread_cond_wait(&parts_->passed, &parts_->mutex);
  }
  parts_->waiting.fetch_sub(1);
}

void TakingTurns::pass() {
  {
    Holding holding(parts_->mutex);
    parts_->next.fetch_add(1, std::memory_order_release);
  }
  if (parts_->waiting.load() > 0) pthread_cond_broadcast(&parts_->passed);
}

bool tasksRunOnThreads() {
  return true;
}

}  // namespace tarvolix::host
