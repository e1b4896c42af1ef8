/*
 * Keeps a mutex-guarded table from a page's key to the message it wants posted and the bus codes
 * that trigger it. The relay callback marks the entry pending under the lock and posts after
 * releasing it; taken clears the mark so that a later code posts again. Targets are held weakly,
 * so a listing does not keep one alive.
 */
#include "ui/pages/buscallbackrelay.h"

#include <map>
#include <mutex>

#include "ui/toolkit/messagetarget.h"

namespace {
struct Entry {
    std::weak_ptr<toolkit::MessageTarget> target;
    unsigned message;
    std::uint32_t codes;
    bool pending = false;  // a posted message the page has not taken yet
};
std::mutex& relayMutex() {
    static std::mutex m;
    return m;
}
std::map<const void*, Entry>& entries() {
    static std::map<const void*, Entry> e;
    return e;
}
}  // namespace

void BusCallbackRelay::add(const void* key, std::weak_ptr<toolkit::MessageTarget> target, unsigned message,
                           std::uint32_t codes) {
    std::lock_guard lock(relayMutex());
    entries()[key] = {std::move(target), message, codes, false};
}

void BusCallbackRelay::remove(const void* key) {
    std::lock_guard lock(relayMutex());
    entries().erase(key);
}

void BusCallbackRelay::taken(const void* key) {
    std::lock_guard lock(relayMutex());
    if (const auto it = entries().find(key); it != entries().end()) it->second.pending = false;
}

void BusCallbackRelay::relay(void* key, std::int32_t code, std::uint32_t) {
    // Shifting a 32-bit value by a negative count or by more than 31 is undefined.
    if (code < 0 || code > 31) return;
    std::shared_ptr<toolkit::MessageTarget> target;
    unsigned message = 0;
    {
        std::lock_guard lock(relayMutex());
        const auto it = entries().find(key);
        if (it == entries().end() || (it->second.codes & (1u << code)) == 0 || it->second.pending) return;
        target = it->second.target.lock();
        message = it->second.message;
        // Marked before the post, so a page that takes the message at once clears the mark after
        // it is set.
        it->second.pending = target != nullptr;
    }
    // Only a post: the delivery thread never waits on a window. A post that cannot be made leaves
    // nothing pending.
    if (target && !target->post(message)) taken(key);
}
