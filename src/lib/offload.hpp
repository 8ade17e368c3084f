#pragma once
// Blocking work handed to the runtime's thread for blocking work, so that the I/O threads
// keep serving every other call meanwhile.
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>

#include "lib/app_state.hpp"

namespace vuzi::app {

// Runs `work` on the thread for blocking work; the caller resumes on its own executor with
// the answer. No coroutine holds the work: it moves from handler to handler. Hand it a named
// lambda, moved: GCC 12 destroys a lambda written inside the co_await expression twice.
template <class F, class R = std::invoke_result_t<F&>>
boost::asio::awaitable<R> offload(AppState& state, F work) {
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(R)>(
      [ex = state.runtime.blocking_executor()](auto handler, F job) {
        boost::asio::post(ex, [handler = std::move(handler), job = std::move(job)]() mutable {
          R answer = job();
          auto home = boost::asio::get_associated_executor(handler);
          boost::asio::dispatch(home, [handler = std::move(handler), answer = std::move(answer)]() mutable {
            std::move(handler)(std::move(answer));
          });
        });
      },
      boost::asio::use_awaitable, std::move(work));
}

}  // namespace vuzi::app
