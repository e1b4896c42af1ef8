/*
 * Runs each periodic callback on its own QTimer, held in a map under the token that start() hands
 * out and stop() takes back.
 */
#include "ui/toolkit/clock.h"

#include <QTimer>
#include <map>
#include <memory>

namespace toolkit {

namespace {
class QtClock final : public Clock {
  public:
    int start(int periodMs, Callback callback) override {
        // Counting starts at 1, so 0 is left free.
        const int token = ++last_;
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(periodMs < 0 ? 0 : periodMs);
        QObject::connect(timer.get(), &QTimer::timeout, [cb = std::move(callback)] { cb(); });
        timer->start();
        timers_[token] = std::move(timer);
        return token;
    }

    void stop(int token) override {
        auto it = timers_.find(token);
        if (it == timers_.end()) return;
        // The callback may be the one stopping its own timer: delete later, not inside timeout().
        it->second->stop();
        // Ownership passes to Qt here, so the erase below destroys an empty pointer, not the
        // timer.
        it->second.release()->deleteLater();
        timers_.erase(it);
    }

  private:
    int last_ = 0;
    std::map<int, std::unique_ptr<QTimer>> timers_;
};
}  // namespace

Clock& Clock::standard() {
    static QtClock clock;
    return clock;
}

}  // namespace toolkit
