// The document of a plain PNG: its flat picture as the one layer.

#include "document/cel.h"
#include "document/layer.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "raster/image.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

constexpr uint32_t kFlatLayerNameId = 10511;

}  // namespace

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
