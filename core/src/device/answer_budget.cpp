#include "device/answer_budget.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

namespace {

// glibc keeps a freed block of a few megabytes in its heaps for reuse, and raises the size
// from which blocks get a mapping of their own each time such a block is freed. The pages of
// answers that have ended then stay with the process, heap by heap (one per thread that read
// them): the budget would cap the answers in flight but not the memory they leave behind. A
// fixed threshold gives every block from 1 MiB up a mapping of its own, returned to the
// system when the block is freed.
void return_large_blocks() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace

AnswerBudget& answer_budget() {
  static const bool large_blocks_returned = (return_large_blocks(), true);
  (void)large_blocks_returned;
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
