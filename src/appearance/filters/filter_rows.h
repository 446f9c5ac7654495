#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "document/bitmap/image.h"
#include "framework/geometry/geometry.h"
#include "raster/pixel_processor.h"
#include "raster/rect_utils.h"

// The pixel walk of the per-pixel colour filters: the pixels of rect
// (document coordinates) are read from one image, mapped row by row and
// written into the same place of the target. The rectangle is taken as
// FloatRectToIntRect gives it, cut to the rows floor(bottom - top) covers
// and to the pixels both images hold, so nothing is read or written outside
// them. Both images' tiles are used where they lie: each source pixel is
// read once and its mapped value written once into the target, a tile of
// one colour costs one mapping. Reading the target itself maps it in place.
namespace UFilterRows {

// mapRow(const uint32_t* in, uint32_t* out, int32_t count) maps a run of
// straight ARGB pixels; in and out are the same run when mapping in place.
// It must not throw.
template <class MapRow>
class TMapProcessor final : public TPixelWriter {
public:
    TMapProcessor(const CDbImage* source, MapRow& mapRow) : m_source(source), m_mapRow(mapRow) {}
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        if (m_source == nullptr) {
            MapRows(run, first, rowBytes, first, rowBytes);
            return true;
        }
        // The source's tiles are read where they lie, each straight into
        // the target's run.
        CReadInto reader(*this, run, first, rowBytes);
        m_source->VisitPixels(run, reader);
        return true;
    }

private:
    class CReadInto final : public TPixelReader {
    public:
        CReadInto(TMapProcessor& owner, const IRect& run, uint32_t* first, uint32_t rowBytes)
            : m_owner(owner), m_run(run), m_first(first), m_rowBytes(rowBytes) {}
        bool Process(const IRect& part, const uint32_t* in, uint32_t inRowBytes, bool uniform,
                     uint32_t value) override {
            uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(m_first) +
                                                        size_t(part.top - m_run.top) * m_rowBytes) +
                            (part.left - m_run.left);
            if (!uniform) {
                m_owner.MapRows(part, in, inRowBytes, out, m_rowBytes);
                return true;
            }
            // A tile of one colour: that colour mapped once.
            uint32_t mapped = 0;
            m_owner.m_mapRow(&value, &mapped, 1);
            for (int32_t y = part.top; y < part.bottom; ++y, out = Next(out, m_rowBytes))
                std::fill(out, out + (part.right - part.left), mapped);
            return true;
        }

    private:
        TMapProcessor& m_owner;
        IRect m_run;
        uint32_t* m_first;
        uint32_t m_rowBytes;
    };

    template <class T>
    static T* Next(T* row, uint32_t rowBytes) {
        using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
        return reinterpret_cast<T*>(reinterpret_cast<Byte*>(row) + rowBytes);
    }

    void MapRows(const IRect& part, const uint32_t* in, uint32_t inRowBytes, uint32_t* out, uint32_t outRowBytes) {
        const int32_t width = part.right - part.left;
        for (int32_t y = part.top; y < part.bottom; ++y) {
            m_mapRow(in, out, width);
            in = Next(in, inRowBytes);
            out = Next(out, outRowBytes);
        }
    }

    const CDbImage* m_source;
    MapRow& m_mapRow;
};

template <class MapRow>
void MapRect(const CDbImage& from, CDbImage& target, const FRect& rect, MapRow mapRow) {
    IRect area = URect::FromFloat(rect);
    const double rows = std::floor(double(rect.bottom) - rect.top);
    if (!(rows >= 1.0))
        return;
    area.bottom = int32_t(std::min<int64_t>(area.bottom, int64_t(area.top) + int64_t(std::min(rows, 1e10))));
    UGeom::ClipIntRect(area, from.GetPixelBounds());
    UGeom::ClipIntRect(area, target.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(area))
        return;
    // From another image every pixel of the target's runs is written, so
    // its shared tiles need no copy first.
    if (&from == &target) {
        TMapProcessor<MapRow> processor(nullptr, mapRow);
        target.ModifyPixels(area, processor);
    } else {
        TMapProcessor<MapRow> processor(&from, mapRow);
        target.OverwritePixels(area, processor);
    }
    target.Invalidate(3);
}

}  // namespace UFilterRows
