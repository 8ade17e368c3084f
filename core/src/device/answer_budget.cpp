#include "device/answer_budget.hpp"

namespace vuzi::device {

bool AnswerBudget::try_take(std::size_t n) {
  std::lock_guard lock(mu_);
  if (n > total_ - used_) return false;
  used_ += n;
  return true;
}

void AnswerBudget::give(std::size_t n) {
  std::lock_guard lock(mu_);
  used_ -= n <= used_ ? n : used_;
}

std::size_t AnswerBudget::in_use() const {
  std::lock_guard lock(mu_);
  return used_;
}

AnswerBudget& answer_budget() {
  static AnswerBudget budget(kAnswerBudgetBytes);
  return budget;
}

bool BudgetCharge::try_grow_to(std::size_t n) {
  if (n <= held_) return true;
  if (!budget_.try_take(n - held_)) return false;
  held_ = n;
  return true;
}

}  // namespace vuzi::device
