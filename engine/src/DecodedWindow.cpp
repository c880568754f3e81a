/*
 * Grows a unit buffer to the exact size asked, never shrinking it.
 */
#include "DecodedWindow.h"

#include <cstdlib>
#include <new>

namespace engine {

void UnitBuffer::reserve(std::size_t units)
{
    if (units <= size_)
        return;
    void* grown = std::realloc(data_, units * sizeof(char16_t));
    // A failed realloc leaves the old block valid, still owned by data_.
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char16_t*>(grown);
    size_ = units;
}

}
