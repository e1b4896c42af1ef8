// Bus callbacks of pages that only post themselves a message. The core removes registrations by
// callback alone (the first one found), so with two pages of a kind the registration that stays may
// be the one of the page that went; the relay therefore delivers only to pages still listed, by key,
// and a stale registration does nothing. A burst of bus messages (a flaky cable resets the bus many
// times a second) posts one message until the page has taken it, so the window never falls behind.
#pragma once

#include <cstdint>
#include <memory>

namespace toolkit {
class MessageTarget;
}

class BusCallbackRelay {
  public:
    // codes: bit n set for each bus message code n that posts `message`.
    static void add(const void* key, std::weak_ptr<toolkit::MessageTarget> target, unsigned message,
                    std::uint32_t codes);
    static void remove(const void* key);
    // The page took its message (window thread): the next bus message posts again. Pages call it
    // before they act on the message, so a change during their work is not lost.
    static void taken(const void* key);
    // The callback handed to the core with the key as user value (delivery thread).
    static void relay(void* key, std::int32_t code, std::uint32_t parameter);
};
