#include "device/answer_budget.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vuzi::device {
namespace {

TEST(AnswerBudget, ChargesShareOneBudget) {
  AnswerBudget budget(100);
  std::optional<BudgetCharge> a(std::in_place, budget);
  BudgetCharge b(budget);
  struct Step {
    BudgetCharge* who;
    std::size_t to;
    bool granted;
    std::size_t in_use;
  };
  const Step steps[] = {
      {&*a, 60, true, 60},   // room enough
      {&b, 50, false, 60},   // would go over: refused, nothing taken
      {&b, 40, true, 100},   // exactly the rest
      {&*a, 50, true, 100},  // holding more than asked already: nothing changes
      {&*a, 61, false, 100}, // growing needs room too
  };
  for (const auto& s : steps) {
    EXPECT_EQ(s.who->try_grow_to(s.to), s.granted) << s.to;
    EXPECT_EQ(budget.in_use(), s.in_use) << s.to;
  }
  a.reset();  // an answer read whole gives its share back
  EXPECT_EQ(budget.in_use(), 40u);
  EXPECT_TRUE(b.try_grow_to(100));
  EXPECT_EQ(b.held(), 100u);
}

TEST(AnswerBudget, MoreThanTheWholeBudgetIsNeverGranted) {
  AnswerBudget budget(10);
  BudgetCharge c(budget);
  EXPECT_FALSE(c.try_grow_to(11));
  EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace vuzi::device
