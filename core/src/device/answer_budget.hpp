#pragma once
// Memory for answer bodies, shared by every request in flight. Each answer is capped on
// its own, but a few dozen large answers at once would still hold hundreds of megabytes:
// the budget caps them together. An answer that would go over it waits for room, and one
// that finds none within its time limit fails as this computer's shortage, never as a
// drone that did not answer.
#include <cstddef>
#include <mutex>

namespace vuzi::device {

inline constexpr std::size_t kAnswerBudgetBytes = 64 * 1024 * 1024;

class AnswerBudget {
 public:
  explicit AnswerBudget(std::size_t total) : total_(total) {}
  AnswerBudget(const AnswerBudget&) = delete;
  AnswerBudget& operator=(const AnswerBudget&) = delete;

  // Takes `n` bytes if they are free, all or nothing.
  bool try_take(std::size_t n);
  void give(std::size_t n);
  std::size_t total() const { return total_; }
  std::size_t in_use() const;

 private:
  const std::size_t total_;
  mutable std::mutex mu_;
  std::size_t used_ = 0;
};

// The process's budget for answer bodies.
AnswerBudget& answer_budget();

// The share of a budget one answer holds while it is read; given back once it is whole.
class BudgetCharge {
 public:
  explicit BudgetCharge(AnswerBudget& budget) : budget_(budget) {}
  BudgetCharge(const BudgetCharge&) = delete;
  BudgetCharge& operator=(const BudgetCharge&) = delete;
  ~BudgetCharge() { budget_.give(held_); }

  // Holds at least `n` bytes from now on; false, holding what it held, when they are not free.
  bool try_grow_to(std::size_t n);
  std::size_t held() const { return held_; }

 private:
  AnswerBudget& budget_;
  std::size_t held_ = 0;
};

}  // namespace vuzi::device
