#pragma once
// How discovery starts a task that runs beside its caller: in the probe environment's task
// group when there is one (a strand of its own, cancelled at shutdown), else on the given
// executor. Asio-heavy; include only from discovery's .cpp files.
#include <boost/asio/co_spawn.hpp>

#include "common/task_group.hpp"
#include "discovery/sweep.hpp"

namespace vuzi::discovery {

template <class T, class Done>
void spawn_probe_task(const ProbeEnv& env, const boost::asio::any_io_executor& ex, boost::asio::awaitable<T> task,
                      Done done) {
  if (env.tasks) env.tasks->spawn(ex, std::move(task), std::move(done));
  else boost::asio::co_spawn(ex, std::move(task), std::move(done));
}

}  // namespace vuzi::discovery
