// Qt objects made with a parent belong to that parent, which deletes them. qtChild makes one and hands
// it over at once, so no owning raw pointer is ever held by toolkit code.
#pragma once

#include <memory>
#include <utility>

namespace toolkit {

template <class T, class... Args>
T* qtChild(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

}  // namespace toolkit
