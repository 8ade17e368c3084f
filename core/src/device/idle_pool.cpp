#include "device/idle_pool.hpp"

#include <algorithm>
#include <utility>

namespace vuzi::device {

std::optional<IdleConnection> IdlePool::checkout(const std::string& key) {
  std::lock_guard lock(mu_);
  auto found = by_key_.find(key);
  if (found == by_key_.end()) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  while (found != by_key_.end() && !found->second.empty()) {
    auto it = found->second.back();  // the most recently used first
    IdleConnection c = std::move(it->connection);
    erase(it);  // may erase the key's entry: look it up again
    found = by_key_.find(key);
    if (!c.expired(now, limits_.idle) && c.still_open()) return c;
  }
  return std::nullopt;
}

void IdlePool::checkin(const std::string& key, IdleConnection c) {
  std::lock_guard lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  // Connections idle too long are forgotten, in one pass a second at most: with a fleet of
  // thousands a pass on every answer would cost more than the request.
  if (now - last_sweep_ >= std::chrono::seconds(1)) {
    last_sweep_ = now;
    forget_expired(now);
  }
  order_.push_back(Entry{key, std::move(c)});
  auto& mine = by_key_[key];
  mine.push_back(std::prev(order_.end()));
  if (mine.size() > limits_.per_host) erase(mine.front());
  while (order_.size() > limits_.total) erase(order_.begin());
}

void IdlePool::drop(const std::string& key) {
  std::lock_guard lock(mu_);
  auto found = by_key_.find(key);
  if (found == by_key_.end()) return;
  for (auto it : found->second) order_.erase(it);
  by_key_.erase(found);
}

std::size_t IdlePool::size() const {
  std::lock_guard lock(mu_);
  return order_.size();
}

void IdlePool::erase(Order::iterator it) {
  auto found = by_key_.find(it->key);
  if (found != by_key_.end()) {
    std::erase(found->second, it);
    if (found->second.empty()) by_key_.erase(found);
  }
  order_.erase(it);
}

void IdlePool::forget_expired(std::chrono::steady_clock::time_point now) {
  // The list is in order of use, so the expired ones are all at its front.
  while (!order_.empty() && order_.front().connection.expired(now, limits_.idle)) erase(order_.begin());
}

}  // namespace vuzi::device
