// core/util/beside_thread.h — one job at a time done on a thread of its own while the caller
// does other work, such as hashing a chunk while the next one is read and this one sealed.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

// The thread lives as long as the object and is joined by its destructor, after the job it is
// doing. When no thread can be started, every job is done by the caller inside run().
class BesideThread {
 public:
  BesideThread();
  BesideThread(const BesideThread&) = delete;
  BesideThread& operator=(const BesideThread&) = delete;
  ~BesideThread();

  // Hands the job over, after waiting for the one before it. The job must not throw.
  void run(std::function<void()> job);
  // Waits until the last job handed over is done.
  void wait();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qm
