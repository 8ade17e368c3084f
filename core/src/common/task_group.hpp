#pragma once
// Background work: tasks that outlive the command that started them (the follow-up probe,
// the gateway scan and the probes of their sweeps). Each runs on a strand of its own with
// a cancellation signal of its own; at shutdown the group cancels them all and waits for
// them to end.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>

namespace vuzi {

class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `task` on a new strand of `ex`; `done(std::exception_ptr[, T])` is called on that
  // strand when it ends. Once the group is stopping, nothing new starts: `done` gets an
  // operation_aborted error instead.
  template <class T, class Done>
  void spawn(const boost::asio::any_io_executor& ex, boost::asio::awaitable<T> task, Done done) {
    auto entry = std::make_shared<Entry>(boost::asio::make_strand(ex));
    std::list<std::shared_ptr<Entry>>::iterator at;
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        boost::asio::post(entry->strand, [done = std::move(done)]() mutable { refuse<T>(done); });
        return;
      }
      at = entries_.insert(entries_.end(), entry);
    }
    boost::asio::co_spawn(entry->strand, std::move(task),
                          boost::asio::bind_cancellation_slot(
                              entry->signal.slot(),
                              [this, at, strand = entry->strand, done = std::move(done)](std::exception_ptr e,
                                                                                         auto&&... r) mutable {
                                done(e, std::forward<decltype(r)>(r)...);
                                // Posted, not run inside the completion: its signal goes with it.
                                boost::asio::post(strand, [this, at] { finished(at); });
                              }));
  }

  // True once cancel_and_wait has begun: work that has not started yet need not start.
  bool stopping() const;

  // Cancels every running task and waits until all have ended, at most `limit`. False when
  // some were still running then. Call it from outside the runtime's threads.
  bool cancel_and_wait(std::chrono::milliseconds limit);

  std::size_t running() const;

 private:
  struct Entry {
    explicit Entry(boost::asio::any_io_executor s) : strand(std::move(s)) {}
    boost::asio::any_io_executor strand;
    boost::asio::cancellation_signal signal;  // emitted only on `strand`
  };

  template <class T, class Done>
  static void refuse(Done& done) {
    auto aborted = std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::operation_canceled)));
    if constexpr (std::is_void_v<T>) done(aborted);
    else done(aborted, T{});
  }

  void finished(std::list<std::shared_ptr<Entry>>::iterator at);

  mutable std::mutex mu_;
  std::condition_variable idle_;
  std::list<std::shared_ptr<Entry>> entries_;
  bool stopping_ = false;
};

}  // namespace vuzi
