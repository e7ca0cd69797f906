// The owner of what xcb hands back to be freed by the caller (a reply, an
// error): xcb allocates it with malloc, and it is freed when its owner goes.
#pragma once

#include <cstdlib>
#include <memory>

namespace pelmar {

struct XcbFree {
    void operator()(void* allocated) const { std::free(allocated); }
};

template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace pelmar
