// The general heap. Every block is known, so a reset releases what a program left
// behind, tests can count what is in use, and any chosen allocation can fail.
#include <cstdlib>
#include <cstring>

#include <tesk/pc/internal/machine.h>

namespace tesk {

namespace {

struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
    size_t bytes;
};

struct Heap {
    Block* live = nullptr;
    size_t inuse = 0;
    size_t blocks = 0;
    uint64_t allocations = 0;
    uint64_t failat = 0;  // allocation number that fails, 0 for none
};

Heap& heap() {
    static Heap h;
    return h;
}

}  // namespace

void* heapalloc(size_t bytes) {
    Heap& h = heap();
    h.allocations++;
    if (h.failat && h.allocations == h.failat) return nullptr;
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = h.live;
    b->bytes = bytes;
    if (h.live) h.live->prev = b;
    h.live = b;
    h.inuse += bytes;
    h.blocks++;
    return b + 1;
}

void heapfree(void* p) {
    if (!p) return;
    Heap& h = heap();
    Block* b = static_cast<Block*>(p) - 1;
    if (b->prev) b->prev->next = b->next;
    else h.live = b->next;
    if (b->next) b->next->prev = b->prev;
    h.inuse -= b->bytes;
    h.blocks--;
    std::free(b);
}

void heapfailat(uint64_t n) { heap().failat = n ? heap().allocations + n : 0; }
uint64_t heapallocations() { return heap().allocations; }
size_t heapinuse() { return heap().inuse; }
size_t heapblocks() { return heap().blocks; }

namespace machine {

void resetheap() {
    Heap& h = heap();
    while (h.live) heapfree(h.live + 1);
    h = Heap{};
}

}  // namespace machine
}  // namespace tesk
