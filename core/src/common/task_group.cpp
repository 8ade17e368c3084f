/*
 * A mutex guards the entry list and the stopping flag; each finished task erases its own entry,
 * and shutdown cancels a snapshot of the entries, then waits for the list to empty.
 */
#include "common/task_group.hpp"

#include <vector>

namespace vuzi {

bool TaskGroup::stopping() const {
  std::lock_guard lock(mu_);
  return stopping_;
}

std::size_t TaskGroup::running() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

void TaskGroup::finished(std::list<std::shared_ptr<Entry>>::iterator at) {
  std::lock_guard lock(mu_);
  entries_.erase(at);
  if (entries_.empty()) idle_.notify_all();
}

bool TaskGroup::cancel_and_wait(std::chrono::milliseconds limit) {
  std::vector<std::shared_ptr<Entry>> running;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // The copied shared pointers keep each entry's strand and signal alive even after its task
    // finishes and erases it.
    running.assign(entries_.begin(), entries_.end());
  }
  // A signal is emitted on its task's strand, never beside the task itself.
  for (const auto& e : running)
    boost::asio::post(e->strand, [e] { e->signal.emit(boost::asio::cancellation_type::terminal); });
  std::unique_lock lock(mu_);
  return idle_.wait_for(lock, limit, [this] { return entries_.empty(); });
}

}  // namespace vuzi
