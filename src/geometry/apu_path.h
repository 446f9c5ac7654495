#pragma once

#include "framework/core/object.h"
#include "geometry/path_records.h"

// The reference-counted owner of one path-engine path, through which engine
// results travel between the contour list, the hotspots and the path element.
// Destroying the holder disposes the path.
class CApuPath : public CRkObject {
public:
    // Takes ownership of `path` (or null) at once: when the holder cannot be
    // allocated the path is disposed and EOutOfMem thrown.
    static TRkPtr<CApuPath> Create(EnginePath* path);

    // The owned path or null; ownership stays with the holder.
    EnginePath* GetPath() const noexcept { return m_path; }
    // Disposes the owned path and owns `path` instead. Passing the path
    // already owned changes nothing.
    void SetPath(EnginePath* path);

    ~CApuPath() override;

private:
    explicit CApuPath(EnginePath* path) noexcept : m_path(path) {}

    EnginePath* m_path;  // owned; disposed with the holder
};
