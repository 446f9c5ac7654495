#include "host/engine.h"

#include <new>
#include <utility>

#include "codecs/export_writer.h"
#include "codecs/image_writer.h"
#include "document/current_document.h"
#include "document/database.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/prefs/prefs.h"

namespace {

TRkPtr<CRkEngine>& Holder() {
    static TRkPtr<CRkEngine> engine;
    return engine;
}

// The export colour reduction finds its writers through the current engine.
class CEngineWriterLookup final : public IWriterLookup {
public:
    TRkPtr<IWriter> GetWriter(uint16_t formatId) override {
        const TRkPtr<CRkEngine> engine = UEngine::GetEngine();
        return engine ? engine->GetWriter(formatId) : TRkPtr<IWriter>();
    }
};

void Install(TRkPtr<CRkEngine> engine) {
    static CEngineWriterLookup writerLookup;
    // The elements' view of the engine follows the holder: the new engine's
    // dictionaries and (none yet) document.
    UDbEngine::SetDocDicts(engine->CopyFirstDocDict(), engine->CopySecondDocDict());
    UDbEngine::SetCurrentDocument(engine->GetCurrentDocument());
    UExportColor::SetWriterLookup(&writerLookup);
    Holder() = std::move(engine);
}

}  // namespace

struct UEngineAccess {
    static TRkPtr<CRkEngine> Make() { return RkAdopt(new (std::nothrow) CRkEngine()); }
};

TRkPtr<CRkEngine> CRkEngine::Create() {
    TRkPtr<CRkEngine> engine = UEngineAccess::Make();
    UPrefs::SetLivePrefs(CreatePreferences());
    UPrefs::SetShapeDefaultPrefs(CreatePreferences());
    // The effect and filter creators register here as the looks bring them.
    engine->m_creators = CVector::CreateEmpty();
    engine->m_secondDict = CRkDict::Create();
    engine->m_firstDict = CRkDict::Create();
    return engine;
}

CRkEngine::~CRkEngine() {
    // Fixed release order: creators, dictionaries, codecs, the document last.
    m_creators = nullptr;
    m_secondDict = nullptr;
    m_firstDict = nullptr;
    m_jpegWriter = nullptr;
    m_gifWriter = nullptr;
    m_currentDocument = nullptr;
}

TRkPtr<IWriter> CRkEngine::GetWriter(uint16_t formatId) const {
    if (formatId == kGifFormatId)
        return m_gifWriter;
    if (formatId == kJpegFormatId)
        return m_jpegWriter;
    return nullptr;
}

TRkPtr<CRkDict> CRkEngine::CopyFirstDocDict() const { return m_firstDict->Clone(); }

TRkPtr<CRkDict> CRkEngine::CopySecondDocDict() const { return m_secondDict->Clone(); }

void CRkEngine::SetCurrentDocument(TRkPtr<CDbDatabase> document) {
    m_currentDocument = document;
    if (Holder().Get() == this)
        UDbEngine::SetCurrentDocument(std::move(document));
}

namespace UEngine {

TRkPtr<CRkEngine> GetEngine() noexcept { return Holder(); }

CRkEngine& EnsureEngine() {
    if (!Holder())
        Install(CRkEngine::Create());
    return *Holder();
}

CRkEngine& ReplaceEngine() {
    Install(CRkEngine::Create());
    return *Holder();
}

void ReleaseEngine() noexcept {
    Holder() = nullptr;
    UDbEngine::SetCurrentDocument(nullptr);
}

}  // namespace UEngine
