// The document of a plain PNG: its flat picture as the one layer.

#include "document/cel.h"
#include "framework/containers/dict.h"
#include "document/database.h"
#include "document/root_elem.h"
#include "document/layer.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "document/bitmap/image.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

constexpr uint32_t kFlatLayerNameId = 10511;

}  // namespace

// ReadPng must run first, since the branches below test what is known only after the file has been
// read. A collected object stream together with nonzero option flags yields the layered document.
// The probe check follows that branch, so a null result comes only from a probe that did not take
// it.
TRkPtr<CDbDatabase> CDbFileReader::ReadDocument(uint32_t optionFlags) {
    // What the read interned and no longer holds goes when it ends.
    const CRkStringPurgeScope purge;
    ReadPng(optionFlags);
    if (optionFlags != 0 && m_streamCollected) {
        TRkPtr<CDbDatabase> document = ReadLayeredDocument();
        RenameSharedSlices(*document);
        return document;
    }
    if (m_probeOnly)
        return nullptr;
    const IRect& bounds = m_flatImage->GetPixelBounds();
    // The edges are copied, not a size, so an image whose bounds start at 10, 20 gives a canvas
    // that starts there too.
    const FRect canvas = {float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom)};
    const DbResolution resolution = {m_resolution, m_resolutionUnit};
    TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, m_textDictionary, 0x00FFFFFF);
    document->GetRoot()->AddLayer(MakeFlatPictureLayer());
    document->SetExportOptions(m_exportOptions.get(), 0);
    RenameSharedSlices(*document);
    return document;
}

TRkPtr<CDbDatabase> CDbFileReader::ReadLayeredDocument() {
    // Opening stands outside the try, so a failure here leaves without CloseObjectStream being
    // called.
    OpenCollectedObjectStream();
    TRkPtr<CDbDatabase> document;
    try {
        if ((m_optionFlags & kReadStyleLibrary) != 0)
            m_styleLibrary = ReadStyleLibrary();
        if ((m_optionFlags & kReadEffectLibrary) != 0)
            m_effectLibrary = ReadEffectLibrary();
        document = ReadRoot(m_textDictionary);
    } catch (...) {
        try {
            CloseObjectStream();
        } catch (...) {
            // The read's own failure is the one reported.
        }
        throw;
    }
    // Closing on success also stands outside the try: a failure here reaches the caller and does
    // not trigger a second close.
    CloseObjectStream();
    return document;
}

// Wraps the flat image in one cel and that cel in one layer shown in all frames.
TRkPtr<CDbLayer> CDbFileReader::MakeFlatPictureLayer() const {
    if (!m_flatImage)
        throw EInternalError();
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<CDbLayer> layer = factory.NewLayer(0, 1.0, URkResource::LoadString(nullptr, kFlatLayerNameId),
                                              CDbLayer::kNormalLayer, 0);
    TRkPtr<CDbCel> cel = factory.NewCel(nullptr);
    layer->AppendFrame(cel);
    layer->SetVisibleInAllFrames(1);
    cel->InsertChildAt(m_flatImage, CDbElement::kAppendIndex);
    return layer;
}
