// A few threads that run tasks handed to them, and turns that let the tasks take one step at a
// time in the order handed: for writing many small files at once. task_pool_posix.cpp,
// task_pool_windows.cpp (where each task runs when handed, on the caller's thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tarvolix::host {

struct TaskPoolParts;
struct TakingTurnsParts;

// Tasks run in the order handed, each on one of the pool's threads, or at once on the
// caller's where the host has none. A task must not wait for one handed after it.
class TaskPool {
 public:
  // A pool of at most `threads` threads (and no more than the machine has processors).
  explicit TaskPool(unsigned threads);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();  // waits for every task handed

  void run(std::function<void()> task);
  // Returns once every task handed so far has ended.
  void wait();

 private:
  std::unique_ptr<TaskPoolParts> parts_;
};

// Steps numbered 0, 1, 2, ... taken one at a time and in their order, whichever threads take
// them; what one step did is seen by the next.
class TakingTurns {
 public:
  TakingTurns();
  TakingTurns(const TakingTurns&) = delete;
  TakingTurns& operator=(const TakingTurns&) = delete;
  ~TakingTurns();

  // Waits until every step before `turn` has ended.
  void take(std::uint64_t turn);
  // Ends the step taken, letting the next go.
  void pass();

 private:
  std::unique_ptr<TakingTurnsParts> parts_;
};

// Whether this host runs tasks on threads of their own.
bool tasksRunOnThreads();

}  // namespace tarvolix::host
