/*
 * Broadcasts each emitted event by queueing a copy in every live subscription, and readers take
 * the copies with next. The hub holds its subscriptions only weakly, so a reader that drops its
 * pointer just stops receiving. close marks the hub closed, detaches every subscriber and wakes
 * their waiting readers, and a subscription made after that starts closed.
 */
#include "app/event_hub.h"

#include <algorithm>

namespace veltraxin::app {

Status EventHub::emit(std::string_view event, std::string_view payload_json) {
  std::vector<std::shared_ptr<Subscription>> live;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return {};
    // Expired entries are pruned on each emit, so the list does not grow with dropped
    // subscriptions.
    std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : subscribers_) {
      if (auto sub = weak.lock()) live.push_back(std::move(sub));
    }
  }
  // Pushes happen outside the hub's lock, through strong pointers that keep each subscription
  // alive until its push returns.
  for (const auto& sub : live) sub->push({std::string(event), std::string(payload_json)});
  return {};
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto sub = std::make_shared<Subscription>();
  std::lock_guard lock(mutex_);
  if (closed_) {
    sub->close();
  } else {
    subscribers_.push_back(sub);
  }
  return sub;
}

void EventHub::close() {
  std::vector<std::weak_ptr<Subscription>> subscribers;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    subscribers.swap(subscribers_);
  }
  for (const auto& weak : subscribers) {
    if (auto sub = weak.lock()) sub->close();
  }
}

std::optional<QueuedEvent> EventHub::Subscription::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  // A closed subscription still hands out its queued events, and returns nullopt only once they
  // are gone.
  if (queue_.empty()) return std::nullopt;
  QueuedEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventHub::Subscription::push(QueuedEvent event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
  }
  ready_.notify_one();
}

void EventHub::Subscription::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

}  // namespace veltraxin::app
