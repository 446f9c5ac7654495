/*
 * Builds the engine, which owns the effect creators, two dictionaries and the GIF and JPEG codecs,
 * and keeps the current one in a single holder. Install also publishes the engine's parts to
 * UDbEngine, UDbEffects and UExportColor, so those slots must change together with the holder.
 * EnsureEngine builds only when the holder is empty, ReplaceEngine builds each time, and
 * ReleaseEngine empties the holder and clears the published document and creators.
 */
#include "host/engine.h"

#include <new>
#include <utility>

#include "appearance/effect_registry.h"
#include "codecs/export_writer.h"
#include "codecs/gif_codecs.h"
#include "codecs/image_reader.h"
#include "codecs/jpeg_codecs.h"
#include "codecs/image_writer.h"
#include "document/current_document.h"
#include "document/database.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/rk_stream.h"

namespace {

TRkPtr<CRkEngine>& Holder() {
    static TRkPtr<CRkEngine> engine;
    return engine;
}

// The export colour reduction finds its writers through the current engine.
class CEngineWriterLookup final : public IWriterLookup {
public:
    TRkPtr<IWriter> GetWriter(uint16_t formatId) override {
        // Looked up on each call, so the one registered lookup follows a replaced engine and
        // yields null once the engine is released.
        const TRkPtr<CRkEngine> engine = UEngine::GetEngine();
        return engine ? engine->GetWriter(formatId) : TRkPtr<IWriter>();
    }
};

void Install(TRkPtr<CRkEngine> engine) {
    // Static because its address is handed out below and must stay valid after Install returns.
    static CEngineWriterLookup writerLookup;
    // The elements' view of the engine follows the holder: the new engine's
    // dictionaries and (none yet) document.
    UDbEngine::SetDocDicts(engine->CopyFirstDocDict(), engine->CopySecondDocDict());
    UDbEngine::SetCurrentDocument(engine->GetCurrentDocument());
    UDbEffects::SetEngineCreators(engine->GetCreators());
    UExportColor::SetWriterLookup(&writerLookup);
    // Comes last: the lines above still read from engine, which is empty after the move, and the
    // old engine loses the holder's reference only once the slots name the new one's parts.
    Holder() = std::move(engine);
}

}  // namespace

struct UEngineAccess {
    static TRkPtr<CRkEngine> Make() { return RkAdopt(new (std::nothrow) CRkEngine()); }
};

namespace {

// A factory's interface cast back to the class it made; anything else is
// our own fault.
template <class Codec, class Interface>
TRkPtr<Codec> AsCodec(TRkPtr<Interface> codec) {
    TRkPtr<Codec> concrete = RkCast<Codec>(std::move(codec));
    if (concrete == nullptr)
        throw EInternalError();
    return concrete;
}

}  // namespace

TRkPtr<CRkEngine> CRkEngine::Create() {
    TRkPtr<CRkEngine> engine = UEngineAccess::Make();
    // These two are global settings, not members, so they change as soon as an engine is created,
    // before it is installed.
    UPrefs::SetLivePrefs(CreatePreferences());
    UPrefs::SetShapeDefaultPrefs(CreatePreferences());
    engine->m_creators = CVector::CreateEmpty();
    UDbEffects::RegisterEngineCreators(*engine->m_creators);
    engine->m_secondDict = CRkDict::Create();
    engine->m_firstDict = CRkDict::Create();
    engine->m_gifReader = AsCodec<CGifReader>(CGifReader::Create());
    engine->m_gifWriter = AsCodec<CGifWriter>(CGifWriter::Create());
    engine->m_jpegReader = AsCodec<CJpegReader>(CJpegReader::Create());
    engine->m_jpegWriter = AsCodec<CJpegWriter>(CJpegWriter::Create());
    // Files opened by a type code get the codec's format id.
    CRkInputStream::SetFormatDetector(&UImageCodecs::DetectFormat);
    return engine;
}

// Nulling the members by hand fixes the order, which would otherwise be the reverse of their
// declaration.
CRkEngine::~CRkEngine() {
    // Fixed release order: creators, dictionaries, codecs, the document last.
    m_creators = nullptr;
    m_secondDict = nullptr;
    m_firstDict = nullptr;
    m_jpegWriter = nullptr;
    m_jpegReader = nullptr;
    m_gifWriter = nullptr;
    m_gifReader = nullptr;
    m_currentDocument = nullptr;
}

TRkPtr<IReader> CRkEngine::GetReader(uint16_t formatId) const {
    if (formatId == kGifFormatId)
        return m_gifReader;
    if (formatId == kJpegFormatId)
        return m_jpegReader;
    return nullptr;
}

TRkPtr<IWriter> CRkEngine::GetWriter(uint16_t formatId) const {
    if (formatId == kGifFormatId)
        return m_gifWriter;
    if (formatId == kJpegFormatId)
        return m_jpegWriter;
    return nullptr;
}

// Callers get a clone, so adding or removing entries leaves the engine's own dictionary alone.
TRkPtr<CRkDict> CRkEngine::CopyFirstDocDict() const { return m_firstDict->Clone(); }

TRkPtr<CRkDict> CRkEngine::CopySecondDocDict() const { return m_secondDict->Clone(); }

TRkPtr<IDbEffectLookCreator> CRkEngine::FindEffectCreator(const RkGuid& classId) const {
    return UDbEffects::FindCreatorIn(m_creators.Get(), classId);
}

void CRkEngine::SetCurrentDocument(TRkPtr<CDbDatabase> document) {
    m_currentDocument = document;
    // An engine outside the holder records the document only in itself; Install publishes it
    // later.
    if (Holder().Get() == this)
        UDbEngine::SetCurrentDocument(std::move(document));
}

namespace UEngine {

TRkPtr<CRkEngine> GetEngine() noexcept { return Holder(); }

// The reference is not counted and lasts only while the holder keeps this engine; GetEngine
// returns a counted pointer instead.
CRkEngine& EnsureEngine() {
    if (!Holder())
        Install(CRkEngine::Create());
    return *Holder();
}

CRkEngine& ReplaceEngine() {
    // If Create throws, the previous engine stays in the holder.
    Install(CRkEngine::Create());
    return *Holder();
}

void ReleaseEngine() noexcept {
    Holder() = nullptr;
    UDbEngine::SetCurrentDocument(nullptr);
    UDbEffects::SetEngineCreators(nullptr);
}

}  // namespace UEngine
