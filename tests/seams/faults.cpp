// The armed failures of the host's file operations, for the tests: one countdown and error per
// operation, each firing once, installed as the host's fault source when first armed.
#include "seams/faults.h"

#include <utility>

namespace tarvolix::host {

namespace {

// Tests fill one slot per operation with a failure, an action or both; failureFor then runs the
// action first and afterwards counts down or returns the error. The slots live in one process-wide
// object, so what a test arms stays until it fires or is cleared.
constexpr int kOperationCount = static_cast<int>(FileOperation::count);

class ArmedFailures : public FaultSource {
 public:
  void arm(FileOperation operation, int successfulCalls, int error) {
    armed_[index(operation)] = Armed{successfulCalls, error};
  }
  void runAt(FileOperation operation, std::function<void()> action) {
    actions_[index(operation)] = std::move(action);
  }
  void clear() {
    for (Armed& failure : armed_) failure = Armed{};
    for (std::function<void()>& action : actions_) action = nullptr;
  }

  int failureFor(FileOperation operation) override {
    if (std::function<void()> action = std::move(actions_[index(operation)])) {
      // A moved-from std::function has an unspecified value, so the slot is emptied explicitly,
      // and before the call, so that an action reaching this operation again does not rerun
      // itself.
      actions_[index(operation)] = nullptr;
      action();
    }
    Armed& failure = armed_[index(operation)];
    if (failure.callsLeft < 0) return 0;
    // Armed with 3, three calls return 0 as the count goes 3, 2, 1, 0; the fourth returns the
    // error and resets the count to -1.
    if (failure.callsLeft > 0) {
      --failure.callsLeft;
      return 0;
    }
    int error = failure.error;
    failure = Armed{};
    return error;
  }

 private:
  struct Armed {
    int callsLeft = -1;  // -1: not armed
    int error = 0;
  };
  static int index(FileOperation operation) { return static_cast<int>(operation); }

  Armed armed_[kOperationCount];
  std::function<void()> actions_[kOperationCount];
};

ArmedFailures& armedFailures() {
  static ArmedFailures failures;
  setFaultSource(&failures);
  return failures;
}

}  // namespace

void injectFailure(FileOperation operation, int successfulCalls, int error) {
  armedFailures().arm(operation, successfulCalls, error);
}

void runAtOperation(FileOperation operation, std::function<void()> action) {
  armedFailures().runAt(operation, std::move(action));
}

void clearInjectedFailures() {
  armedFailures().clear();
}

}  // namespace tarvolix::host
