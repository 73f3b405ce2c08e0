// Memory for the loaded tables. On Linux the large ones are laid out so that the kernel can
// back them with huge pages, which roughly halves the cost of filling them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct TableFree {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Table = std::unique_ptr<T[], TableFree>;

void* allocateTableBytes(std::size_t bytes);  // null when memory runs out
template <class T>
Table<T> makeTable(std::size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t));  // elements left unset; null when memory runs out
    return Table<T>(static_cast<T*>(allocateTableBytes(count * sizeof(T))));
}
