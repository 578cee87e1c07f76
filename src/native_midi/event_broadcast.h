#pragma once
// A broadcast channel: every receiver gets every value sent after it subscribed, and holds at
// most `capacity` values it has not taken yet; when a receiver lags further, its oldest values
// are dropped silently, for that receiver only.
//
// Threads: `send` may run on any thread (the MIDI thread) and never waits for a receiver: it
// takes the channel's list lock and each receiver's queue lock only to append. A Receiver is
// used by one thread (its stream) and unsubscribes when destroyed.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaloom {

template <class T>
class EventBroadcast {
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> values;  // oldest first
    };
    struct Shared {
        std::mutex mutex;
        std::vector<std::shared_ptr<Queue>> queues;
    };

public:
    class Receiver {
    public:
        Receiver(std::shared_ptr<Shared> shared, std::shared_ptr<Queue> queue)
            : shared_(std::move(shared)), queue_(std::move(queue)) {}
        ~Receiver() {
            std::lock_guard lock(shared_->mutex);
            auto& queues = shared_->queues;
            for (auto it = queues.begin(); it != queues.end(); ++it) {
                if (*it == queue_) {
                    queues.erase(it);
                    break;
                }
            }
        }
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;

        // The oldest value held, waiting up to `timeout` for one; nothing when none came.
        std::optional<T> receive_for(std::chrono::milliseconds timeout) {
            std::unique_lock lock(queue_->mutex);
            if (!queue_->ready.wait_for(lock, timeout, [&] { return !queue_->values.empty(); })) return std::nullopt;
            T value = std::move(queue_->values.front());
            queue_->values.pop_front();
            return value;
        }

    private:
        std::shared_ptr<Shared> shared_;
        std::shared_ptr<Queue> queue_;
    };

    explicit EventBroadcast(std::size_t capacity) : capacity_(capacity), shared_(std::make_shared<Shared>()) {}

    // A new receiver, or nothing when `limit` receivers are subscribed already.
    std::unique_ptr<Receiver> subscribe(std::size_t limit = static_cast<std::size_t>(-1)) {
        auto queue = std::make_shared<Queue>();
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->queues.size() >= limit) return nullptr;
            shared_->queues.push_back(queue);
        }
        return std::make_unique<Receiver>(shared_, std::move(queue));
    }

    // Hands `value` to every receiver; false when there is none (the value is then dropped).
    bool send(const T& value) {
        std::lock_guard lock(shared_->mutex);
        for (const auto& queue : shared_->queues) {
            {
                std::lock_guard queue_lock(queue->mutex);
                queue->values.push_back(value);
                if (queue->values.size() > capacity_) queue->values.pop_front();
            }
            queue->ready.notify_one();
        }
        return !shared_->queues.empty();
    }

    std::size_t receiver_count() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->queues.size();
    }

private:
    std::size_t capacity_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tessaloom
