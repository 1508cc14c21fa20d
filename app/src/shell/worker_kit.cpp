/*
 * Starts a worker thread that runs a pass each time its channel wakes it or its wait runs out, and
 * gives the thread set a callback that ends it.
 */
#include "qm/app/shell/worker_kit.h"

#include <exception>
#include <functional>
#include <string>

#include "qm/app/shell/worker_loops.h"

namespace qm::app::shell {

Result<void, ThreadStartError> start_worker(ThreadSet& threads, const WorkerSpec& spec,
                                            const Waker& waker, std::shared_ptr<WorkerPass> pass,
                                            LogSink& log) {
  std::shared_ptr<WakeChannel<Wake>> channel = waker.channel();
  // The channel and the pass are held by shared_ptr, so they live as long as the thread needs
  // them; log is a reference and must outlive it.
  auto body = [channel, spec, pass, &log] {
    ChannelSource<Wake> source(*channel);
    const std::string name(spec.thread.name);
    // A pass that throws does not end the worker: it is logged and the worker waits its period.
    const auto guarded = [&]() -> std::optional<milliseconds> {
      try {
        // The value returned is the wait before the next pass.
        return pass->run();
      } catch (const std::exception& e) {
        log.error(kTargetWorkers, name + " 后台任务失败：" + e.what());
      } catch (...) {
        log.error(kTargetWorkers, name + " 后台任务失败");
      }
      return spec.period;
    };
    run_pass_loop(source, {.first_wait = spec.first_wait, .drain = spec.drain, .pass = guarded});
  };
  auto stop = [channel, pass] {
    // The loop looks at the channel only between passes, so shutting it ends a waiting worker,
    // while request_stop() is for a pass that is running.
    channel->shut();
    pass->request_stop();
  };
  return threads.start(spec.thread, std::move(body), std::move(stop));
}

}  // namespace qm::app::shell
