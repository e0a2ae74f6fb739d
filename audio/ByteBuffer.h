#pragma once
// Bytes that are written over at once after the buffer grows: growing leaves them as they
// are instead of zeroing them first (decoded audio, a block at a time).
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <class T> class TNoZeroAllocator : public std::allocator<T>
{
public:
    template <class U> struct rebind {
        using other = TNoZeroAllocator<U>;
    };
    TNoZeroAllocator() = default;
    template <class U> TNoZeroAllocator(const TNoZeroAllocator<U>&) noexcept {}

    // Default-initialised: for bytes, left as they are.
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A> void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

using TByteBuffer = std::vector<uint8_t, TNoZeroAllocator<uint8_t>>;
