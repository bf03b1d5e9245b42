// The armed failures of the host's file operations, for the tests only: one countdown and
// error per operation, each firing once. It takes the place of no_faults.cpp when linked.
#include "host/faults.h"

namespace tarvolix::host {

namespace {

struct ArmedFailure {
  int callsLeft = -1;  // -1: not armed
  int error = 0;
};

constexpr int kOperationCount = 5;
ArmedFailure armed[kOperationCount];
std::function<void()> actions[kOperationCount];

}  // namespace

void injectFailure(FileOperation operation, int successfulCalls, int error) {
  armed[static_cast<int>(operation)] = ArmedFailure{successfulCalls, error};
}

void runAtOperation(FileOperation operation, std::function<void()> action) {
  actions[static_cast<int>(operation)] = std::move(action);
}

void clearInjectedFailures() {
  for (ArmedFailure& failure : armed) failure = ArmedFailure{};
  for (std::function<void()>& action : actions) action = nullptr;
}

int injectedFailure(FileOperation operation) {
  if (std::function<void()> action = std::move(actions[static_cast<int>(operation)])) {
    actions[static_cast<int>(operation)] = nullptr;
    action();
  }
  ArmedFailure& failure = armed[static_cast<int>(operation)];
  if (failure.callsLeft < 0) return 0;
  if (failure.callsLeft > 0) {
    --failure.callsLeft;
    return 0;
  }
  int error = failure.error;
  failure = ArmedFailure{};
  return error;
}

}  // namespace tarvolix::host
