#pragma once

#include <cstdint>

#include "framework/geometry/geometry.h"
#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"

// Raw caller blocks as pixel containers, and the adapter that lets an
// operation read one container while writing another.

// A read-only block of caller memory covering rect; base is the element at
// (rect.left, rect.top). Owns nothing; rect, base and row bytes are trusted.
template <class T = uint32_t>
class TConstPtrAdapter {
public:
    TConstPtrAdapter(const IRect& rect, const T* base, uint32_t rowBytes)
        : m_rect(rect), m_base(base), m_rowBytes(rowBytes) {}

    const IRect& GetBounds() const { return m_rect; }

    // One call for the part of rect inside the block, none when they do not
    // meet; never uniform (the value passed is the part's first element).
    void VisitPixels(const IRect& rect, TReadOnlyProcessor<T>& processor) const {
        IRect part = rect;
        UGeom::IntersectIntRect(part, m_rect);
        if (UGeom::IntRectIsEmpty(part))
            return;
        const T* first = At(part);
        processor.Process(part, first, m_rowBytes, false, *first);
    }

protected:
    const T* At(const IRect& part) const {
        return UPixels::ElementAt(m_base, m_rowBytes, int64_t(part.left) - m_rect.left,
                                  int64_t(part.top) - m_rect.top);
    }

    IRect m_rect;
    const T* m_base;
    uint32_t m_rowBytes;
};

// A writable block of caller memory; the same contract, plus writing.
template <class T = uint32_t>
class TPtrAdapter : public TConstPtrAdapter<T> {
public:
    TPtrAdapter(const IRect& rect, T* base, uint32_t rowBytes)
        : TConstPtrAdapter<T>(rect, base, rowBytes) {}

    // One call for the part of rect inside the block, none when they do not
    // meet.
    void ModifyPixels(const IRect& rect, TReadWriteProcessor<T>& processor) {
        IRect part = rect;
        UGeom::IntersectIntRect(part, this->m_rect);
        if (UGeom::IntRectIsEmpty(part))
            return;
        // The block was handed over writable; only the stored pointer is const.
        T* first = const_cast<T*>(this->At(part));
        processor.Process(part, first, this->m_rowBytes);
    }
};

// Reads Source while Destination is written: the destination delivers its
// writable runs to the adapter, which asks the source to visit exactly each
// run and hands every source run with the matching destination address to
// the op. Destination pixels no source run covers are left untouched. When
// the op answers false both walks stop.
//
// Source is any container with VisitPixels(rect, TPixelReader&) const (pixel
// buffer, bitmap element, raw block); source and op are borrowed for the
// adapter's life.
template <class Source, class Destination, class Op>
class TReadOnlyToReadWriteSourceAdapter : public TPixelReader, public TPixelWriter {
public:
    TReadOnlyToReadWriteSourceAdapter(const Source& source, Op& op) : m_source(source), m_op(op) {}

    // A destination run: remember it, then have the source visit it.
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        m_destinationRun = run;
        m_destination = first;
        m_destinationRowBytes = rowBytes;
        m_source.VisitPixels(run, static_cast<TPixelReader&>(*this));
        return m_lastAnswer;
    }

    // A source run inside the current destination run.
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override {
        uint32_t* destination = UPixels::ElementAt(
            m_destination, m_destinationRowBytes, int64_t(run.left) - m_destinationRun.left,
            int64_t(run.top) - m_destinationRun.top);
        m_lastAnswer = m_op.Process(run, first, rowBytes, uniform, uniformValue, destination,
                                    m_destinationRowBytes);
        return m_lastAnswer;
    }

private:
    const Source& m_source;
    Op& m_op;
    IRect m_destinationRun = kEmptyIRect;
    uint32_t* m_destination = nullptr;
    uint32_t m_destinationRowBytes = 0;
    bool m_lastAnswer = true;
};

namespace UPixels {

// Runs op over rect, reading source and writing destination at the same
// coordinates (see TReadOnlyToReadWriteSourceAdapter). The destination's
// ModifyPixels clips rect and makes its storage private first.
//
// An op with CheckSource(source, walked rect) is asked first, over the part
// of rect inside the destination, and may refuse the walk by throwing
// before anything is written.
template <class Source, class Destination, class Op>
void ProcessSourceIntoDestination(const IRect& rect, const Source& source,
                                  Destination& destination, Op& op) {
    if constexpr (requires { op.CheckSource(source, rect); }) {
        IRect walked = rect;
        UGeom::IntersectIntRect(walked, destination.GetBounds());
        if (!UGeom::IntRectIsEmpty(walked))
            op.CheckSource(source, walked);
    }
    TReadOnlyToReadWriteSourceAdapter<Source, Destination, Op> adapter(source, op);
    destination.ModifyPixels(rect, static_cast<TPixelWriter&>(adapter));
}

}  // namespace UPixels
