#include "geometry/apu_path.h"

#include "framework/errors.h"
#include "geometry/path_engine.h"

namespace {

// A holder going away cannot report a failure; a path that DisposeAll
// already took is refused by the handle check and ignored here.
void DisposeOwned(EnginePath* path) noexcept {
    try {
        UPathEngine::DisposePath(path);
    } catch (const EZelErr&) {
    }
}

}  // namespace

TRkPtr<CApuPath> CApuPath::Create(EnginePath* path) {
    auto* holder = new (std::nothrow) CApuPath(path);
    if (holder == nullptr) {
        DisposeOwned(path);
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

CApuPath::~CApuPath() { DisposeOwned(m_path); }
