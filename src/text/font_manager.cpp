/*
 * Directs font manager calls to one process-wide manager, or to a refusing stub when none is
 * installed. IsReady initialises the manager in use on demand and keeps the outcome, failure
 * included, until SetFontManager resets it. The platform id has its own replaceable source, which
 * that reset leaves alone.
 */
#include "text/font_manager.h"

namespace UFontManager {
namespace {

// No client library exists here; every answer is the absent one.
class CAbsentFontManager final : public IFontManager {
public:
    bool Initialise() override { return false; }
    int32_t FontSelected(platform::HDc, platform::HFont) override { return 0; }
    int32_t SelectObject(platform::HDc, platform::HFont, int32_t) override { return kAbsent; }
    int32_t GetOutline(platform::HDc, uint32_t, const int32_t*, const Callbacks&, void*) override {
        return kAbsent;
    }
    void Finish() override {}
};

CAbsentFontManager& TheStub() {
    static CAbsentFontManager stub;
    return stub;
}

enum class Readiness { kNotTried, kReady, kFailed };

IFontManager* g_manager = nullptr;
PlatformIdSource g_platformId = nullptr;
Readiness g_readiness = Readiness::kNotTried;

}  // namespace

IFontManager& Active() {
    return g_manager != nullptr ? *g_manager : TheStub();
}

IFontManager* SetFontManager(IFontManager* manager) {
    // Read before g_manager changes. It is the stub's address rather than null when none was
    // installed, and handing it back later works as well.
    IFontManager* previous = &Active();
    g_manager = manager;
    g_readiness = Readiness::kNotTried;
    return previous;
}

bool IsReady() {
    if (g_readiness == Readiness::kNotTried)
        g_readiness = Active().Initialise() ? Readiness::kReady : Readiness::kFailed;
    return g_readiness == Readiness::kReady;
}

int32_t PlatformId() {
    return g_platformId != nullptr ? g_platformId() : platform::GetOsPlatformId();
}

PlatformIdSource SetPlatformIdSource(PlatformIdSource source) {
    // Null when the platform's own id was in use, so passing the answer back restores that.
    const PlatformIdSource previous = g_platformId;
    g_platformId = source;
    return previous;
}

}  // namespace UFontManager
