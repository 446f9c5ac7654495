#pragma once

#include <cstdint>

#include "codecs/image_reader.h"
#include "codecs/image_writer.h"
#include "codecs/gif_codecs.h"
#include "codecs/jpeg_codecs.h"
#include "document/database.h"
#include "document/look/effect_look.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/object.h"

// The process-wide service object: the live-effect creators, the two
// dictionaries every new root copies, the image codecs by format id, and the
// document a host interface is working on. One engine is current at a time,
// held by the holder in UEngine; creating one also replaces the preferences.
class CRkEngine final : public CRkObject {
public:
    static constexpr uint16_t kGifFormatId = UImageCodecs::kGifFormatId;
    static constexpr uint16_t kJpegFormatId = UImageCodecs::kJpegFormatId;

    // A complete engine with one reference. Replaces the live and the
    // shape-default preferences from the embedded lists first (those stay
    // replaced when a later step throws). Does not touch the holder.
    static TRkPtr<CRkEngine> Create();

    // The registered reader or writer for the id (GIF first, then JPEG), or
    // null for any other id.
    TRkPtr<IReader> GetReader(uint16_t formatId) const;
    TRkPtr<IWriter> GetWriter(uint16_t formatId) const;
    // Independent copies of the two dictionaries.
    TRkPtr<CRkDict> CopyFirstDocDict() const;
    TRkPtr<CRkDict> CopySecondDocDict() const;
    // The effect creators in registration order, the vector itself.
    TRkPtr<IVector> GetCreators() const { return m_creators; }
    // The creator for the class id: a new generic bevel creator for the
    // bevel family's, else the first registered with it; null for none.
    TRkPtr<IDbEffectLookCreator> FindEffectCreator(const RkGuid& classId) const;

    TRkPtr<CDbDatabase> GetCurrentDocument() const { return m_currentDocument; }
    // Also what elements read as the engine's document while this engine is
    // the current one.
    void SetCurrentDocument(TRkPtr<CDbDatabase> document);

    ~CRkEngine() override;

private:
    CRkEngine() = default;
    friend struct UEngineAccess;

    TRkPtr<CDbDatabase> m_currentDocument;
    TRkPtr<IVector> m_creators;
    TRkPtr<CRkDict> m_firstDict;
    TRkPtr<CRkDict> m_secondDict;
    TRkPtr<CGifReader> m_gifReader;
    TRkPtr<CGifWriter> m_gifWriter;
    TRkPtr<CJpegReader> m_jpegReader;
    TRkPtr<CJpegWriter> m_jpegWriter;
};

namespace UEngine {

// The current engine, or null before the first export that makes one.
TRkPtr<CRkEngine> GetEngine() noexcept;
// Puts a new engine into the holder unless one is there. Throws what
// CRkEngine::Create throws; the holder then stays as it was.
CRkEngine& EnsureEngine();
// Always puts a new engine into the holder, releasing the previous one (a
// reference taken earlier keeps it alive). Throws as EnsureEngine.
CRkEngine& ReplaceEngine();
// Empties the holder (tests, unload).
void ReleaseEngine() noexcept;

}  // namespace UEngine
