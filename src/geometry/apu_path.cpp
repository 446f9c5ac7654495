#include "geometry/apu_path.h"

#include "framework/core/errors.h"
#include "geometry/path_engine.h"

TRkPtr<CApuPath> CApuPath::Create(EnginePath* path) {
    auto* holder = new (std::nothrow) CApuPath(path);
    if (holder == nullptr) {
        UPathEngine::DisposePathQuietly(path);
        ThrowOutOfMemory();
    }
    return TRkPtr<CApuPath>::Adopt(holder);
}

void CApuPath::SetPath(EnginePath* path) {
    if (path == m_path)
        return;
    EnginePath* outgoing = m_path;
    m_path = path;
    UPathEngine::DisposePath(outgoing);
}

// A holder going away cannot report a failure; a path that DisposeAll
// already took is refused by the handle check and ignored.
CApuPath::~CApuPath() { UPathEngine::DisposePathQuietly(m_path); }
