#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/geometry/geometry_types.h"

// The run protocol every pixel operation is written against. A container (the
// tiled pixel buffer, a component plane, a raw caller block) cuts a requested
// rectangle into runs, each a rectangle whose rows are contiguous in memory,
// and calls the processor once per run. Processors never see tiles or sharing;
// containers never see what processors compute.
//
// Run rectangles are in the one coordinate space shared by container and
// caller, never relative to a tile. Element (x, y) of a run lies at
//     first + (y - run.top) * rowBytes + (x - run.left) * sizeof(T)
// (UPixels::ElementAt). Answering false ends the whole walk at once: no
// further run of that call is delivered.
//
// Element types in use: uint32_t pixels 0xAARRGGBB (straight alpha) and
// uint8_t values.
//
// Processors live on the caller's stack; containers borrow them for one call.

// Reads runs. When uniform is true every element of the run equals
// uniformValue, first is null and rowBytes is 0: the processor must not touch
// memory (only the pixel buffer's solid tiles give such runs). When uniform is
// false uniformValue carries no meaning.
template <class T>
class TReadOnlyProcessor {
public:
    virtual bool Process(const IRect& run, const T* first, uint32_t rowBytes, bool uniform,
                         T uniformValue) = 0;

protected:
    TReadOnlyProcessor() = default;
    TReadOnlyProcessor(const TReadOnlyProcessor&) = default;
    TReadOnlyProcessor& operator=(const TReadOnlyProcessor&) = default;
    ~TReadOnlyProcessor() = default;
};

// Writes runs. A writable run is never uniform: the container has made its
// storage private and writable before the call.
template <class T>
class TReadWriteProcessor {
public:
    virtual bool Process(const IRect& run, T* first, uint32_t rowBytes) = 0;

protected:
    TReadWriteProcessor() = default;
    TReadWriteProcessor(const TReadWriteProcessor&) = default;
    TReadWriteProcessor& operator=(const TReadWriteProcessor&) = default;
    ~TReadWriteProcessor() = default;
};

// Reads a source run and writes the matching destination run: pixel (x, y) of
// the source always meets pixel (x, y) of the destination. The source part
// follows the read-only contract (uniform runs carry a null address); the
// destination part is always writable memory.
template <class S, class D>
class TReadOnlySourceReadWriteDestinationProcessor {
public:
    virtual bool Process(const IRect& run, const S* source, uint32_t sourceRowBytes,
                         bool sourceUniform, S sourceUniformValue, D* destination,
                         uint32_t destinationRowBytes) = 0;

protected:
    TReadOnlySourceReadWriteDestinationProcessor() = default;
    TReadOnlySourceReadWriteDestinationProcessor(
        const TReadOnlySourceReadWriteDestinationProcessor&) = default;
    TReadOnlySourceReadWriteDestinationProcessor& operator=(
        const TReadOnlySourceReadWriteDestinationProcessor&) = default;
    ~TReadOnlySourceReadWriteDestinationProcessor() = default;
};

using TPixelReader = TReadOnlyProcessor<uint32_t>;
using TPixelWriter = TReadWriteProcessor<uint32_t>;
using TValueReader = TReadOnlyProcessor<uint8_t>;
using TValueWriter = TReadWriteProcessor<uint8_t>;
using TPixelSourceToDestination = TReadOnlySourceReadWriteDestinationProcessor<uint32_t, uint32_t>;

namespace UPixels {

// The element dx columns right and dy rows down of first in a block with the
// given row bytes. Offsets are widened before the multiply so large blocks
// cannot wrap.
template <class T>
inline T* ElementAt(T* first, uint32_t rowBytes, int64_t dx, int64_t dy) {
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    Byte* bytes = reinterpret_cast<Byte*>(first);
    return reinterpret_cast<T*>(bytes + dy * int64_t(rowBytes) + dx * int64_t(sizeof(T)));
}

// The first element of row dy.
template <class T>
inline T* RowAt(T* first, uint32_t rowBytes, int64_t dy) {
    return ElementAt(first, rowBytes, 0, dy);
}

}  // namespace UPixels
