// One allocation of a chosen size refused, as an exhausted heap would refuse it: a test
// program that includes this header, in one of its sources only, replaces the global
// operator new and delete.
#ifndef SPARSEVELL_REFUSED_ALLOCATION_H
#define SPARSEVELL_REFUSED_ALLOCATION_H

#include <cstddef>
#include <cstdlib>
#include <new>

namespace refusedAllocation {

inline std::size_t failSize = 0;  // the size in bytes of the allocation to refuse, 0: none
inline int refused = 0;           // allocations refused so far

// size bytes from malloc, or bad_alloc for the one allocation of failSize bytes.
inline void *allocate(std::size_t size) {
    if (failSize != 0 && size == failSize) {
        failSize = 0;
        refused++;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace refusedAllocation

void *operator new(std::size_t size) { return refusedAllocation::allocate(size); }
void *operator new[](std::size_t size) { return refusedAllocation::allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

#endif
