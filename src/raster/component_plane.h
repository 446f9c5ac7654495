#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "raster/pixel_processor.h"
#include "raster/pixel_shared_storage.h"

// Planes are refused (EOutOfMem) above this many bytes.
constexpr uint64_t kMaxCompPlaneBytes = uint64_t(1) << 30;

// A rectangle of 8-bit values in the common integer coordinate space, stored
// as one row-major block (row bytes = width; value (x, y) at offset
// (y - top) * width + (x - left)) and shared between copies until one of them
// writes. Not tiled: a visit is one run over the requested part, never
// uniform. Every access clips silently to the bounds. Allocation failures
// throw EOutOfMem and leave the plane unchanged.
class CCompPlane {
public:
    // No bounds, no bytes.
    CCompPlane() = default;
    // Every value = fill; no bytes when rect has no area. EOutOfMem above
    // kMaxCompPlaneBytes.
    CCompPlane(const IRect& rect, uint8_t fill);

    const IRect& GetBounds() const { return m_bounds; }
    uint32_t GetRowBytes() const;
    // Moves the bounds; the bytes stay. EBadParam when an edge would leave
    // the 32-bit range.
    void Offset(int32_t dx, int32_t dy);
    void MoveTo(int32_t left, int32_t top);
    // Equal bounds and the same storage or equal bytes.
    bool Equals(const CCompPlane& other) const;
    bool SharesStorageWith(const CCompPlane& other) const { return m_storage.SharesWith(other.m_storage); }

    // One run over rect clipped to the bounds (none when empty); no detach.
    void VisitValues(const IRect& rect, TValueReader& processor) const;
    // Detaches the storage, then one run over rect clipped to the bounds;
    // nothing (no detach) when the clip is empty.
    void ModifyValues(const IRect& rect, TValueWriter& processor);
    // The byte at offset into the private (detached) storage.
    uint8_t* GetWritableValues(size_t offset);
    // The bytes, row-major; null for a plane without area.
    const uint8_t* GetValuesData() const { return m_storage.Data(); }

    // Copies the part of rect inside the bounds into a caller block whose
    // first byte stands for rect's top-left; bytes outside are left alone.
    void GetValues(const IRect& rect, uint8_t* destination, uint32_t rowBytes) const;
    // The same, and the rest of the block = outside.
    void GetValuesFilled(const IRect& rect, uint8_t* destination, uint32_t rowBytes,
                         uint8_t outside) const;
    // Writes value into the up to four bands of rect outside bounds, in a
    // block whose first byte stands for rect's top-left.
    static void FillOutside(const IRect& bounds, const IRect& rect, uint8_t* block, uint32_t rowBytes,
                            uint8_t value);
    // Nearest-neighbour read at a scale: destination (i, j) of rect takes the
    // plane value at (floor((rect.left + i) / scale), floor((rect.top + j) /
    // scale)); samples outside the plane leave their byte alone. Scale 1 is
    // GetValues; a scale that is not a positive finite number, or whose
    // inverse is not finite, reads nothing.
    void SampleValues(const IRect& rect, double scale, uint8_t* destination, uint32_t rowBytes) const;
    // Copies the part of a caller block (first byte = rect's top-left) inside
    // the bounds into the plane.
    void SetValues(const IRect& rect, const uint8_t* source, uint32_t rowBytes);
    void FillRect(const IRect& rect, uint8_t value);

private:
    IRect m_bounds = {0, 0, 0, 0};
    TSharedStorage<uint8_t> m_storage;
};

// Copies visited runs into a caller block covering rect (uniform runs fill).
class StGetCompsProcessor : public TValueReader {
public:
    StGetCompsProcessor(const IRect& rect, uint8_t* destination, uint32_t rowBytes)
        : m_rect(rect), m_destination(destination), m_rowBytes(rowBytes) {}
    bool Process(const IRect& run, const uint8_t* first, uint32_t rowBytes, bool uniform,
                 uint8_t value) override;

private:
    IRect m_rect;
    uint8_t* m_destination;
    uint32_t m_rowBytes;
};

// Writes runs from a caller block covering rect.
class StSetCompsProcessor : public TValueWriter {
public:
    StSetCompsProcessor(const IRect& rect, const uint8_t* source, uint32_t rowBytes)
        : m_rect(rect), m_source(source), m_rowBytes(rowBytes) {}
    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    IRect m_rect;
    const uint8_t* m_source;
    uint32_t m_rowBytes;
};

// Sets every value of its runs.
class StSetConstCompsProcessor : public TValueWriter {
public:
    explicit StSetConstCompsProcessor(uint8_t value) : m_value(value) {}
    bool Process(const IRect& run, uint8_t* first, uint32_t rowBytes) override;

private:
    uint8_t m_value;
};

// The nearest-neighbour reader of CCompPlane::SampleValues: columns[i] and
// rows[j] are the plane coordinates of destination column i and row j, both
// non-decreasing.
class StSampleCompsProcessor : public TValueReader {
public:
    StSampleCompsProcessor(const IRect& rect, uint8_t* destination, uint32_t rowBytes,
                           const std::vector<int32_t>& columns, const std::vector<int32_t>& rows)
        : m_rect(rect), m_destination(destination), m_rowBytes(rowBytes), m_columns(columns),
          m_rows(rows) {}
    bool Process(const IRect& run, const uint8_t* first, uint32_t rowBytes, bool uniform,
                 uint8_t value) override;

private:
    IRect m_rect;
    uint8_t* m_destination;
    uint32_t m_rowBytes;
    const std::vector<int32_t>& m_columns;
    const std::vector<int32_t>& m_rows;
};
