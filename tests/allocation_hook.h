// Replaces the global operator new and delete of the test program that
// includes this header (in exactly one of its files) with malloc and free,
// calling onAllocation(size) for every allocation. The includer defines
// onAllocation; it may run on any thread.
//
// The nothrow forms are replaced too: the runtime makes its objects with
// new (std::nothrow), and under AddressSanitizer a library nothrow new would
// not pair with the free below.
#pragma once

#include <cstdlib>
#include <new>

void onAllocation(std::size_t size);

// GCC pairs the malloc below with the free in operator delete across inlining
// and misreports them as mismatched; they are the matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    onAllocation(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
