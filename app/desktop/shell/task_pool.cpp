#include "task_pool.h"

#include <utility>

namespace vault_shell {

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(max_threads < 1 ? 1 : max_threads) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
  std::lock_guard lock(m_);
  queue_.push_back(std::move(task));
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back(&TaskPool::work, this);
      return;
    } catch (...) {
      // With no thread at all the task would never run: give it back to the caller.
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  cv_.notify_one();
}

void TaskPool::work() {
  std::unique_lock lock(m_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace vault_shell
