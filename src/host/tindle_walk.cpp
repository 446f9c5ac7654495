#include "host/tindle_import.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/input_channel.h"
#include "framework/streams/resources.h"
#include "framework/streams/rk_stream.h"
#include "host/current_document_guard.h"
#include "host/engine.h"
#include "host/larkspire_import.h"

namespace {

constexpr uint16_t kFormatId = 0;
constexpr uint32_t kFileBufferBytes = 0x10000;
constexpr int32_t kMovieClipKind = 2;
constexpr int32_t kButtonKind = 1;
constexpr uint8_t kAddedLayerFlag = 1;

// Truncated toward zero, held to the 32-bit range (NaN gives 0).
int32_t TruncToInt(double value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(value);
}

// Host texts are narrow; UTF-8 keeps every name.
class CHostText {
public:
    explicit CHostText(const CRkString* text) { CTempBuffer::FromStringUtf8(m_buffer, text); }
    const char* Get() const { return m_buffer.Bytes(); }

private:
    CTempBuffer m_buffer;
};

// Ends the host's progress however the walk ends.
class CProgressScope {
public:
    CProgressScope(CTIDialogModule& dialog, uint16_t total) : m_dialog(dialog) { m_dialog.BeginProgress(0, total, 1); }
    ~CProgressScope() {
        try {
            m_dialog.EndProgress();
        } catch (...) {
        }
    }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

private:
    CTIDialogModule& m_dialog;
};

TRkPtr<CRkString> LibraryString(uint32_t id) {
    return URkResource::LoadString(&URkResource::GetLibraryModule(), id);
}

}  // namespace

CTindleLarkspireImport::~CTindleLarkspireImport() = default;

// --- the import -------------------------------------------------------------------

bool CTindleLarkspireImport::Import(const char16_t* path, const char* narrowPath) {
    m_document = nullptr;
    m_folder = 0;
    m_frameIndex = 0;
    m_maskLayer = 0;
    m_cancelled = 0;
    // Positions of an earlier import (one cancelled inside its movie clip,
    // one that failed) must not decide where this one goes.
    m_stack.clear();
    m_container = 0;
    if (!HasModules())
        throw EInternalError();
    if (GetWorkingSettings().importStyle == 3) {
        CTIHandle item = 0;
        m_bitmap->ImportFile(&item, m_position.frame, narrowPath, 1);
        return true;
    }
    if (path == nullptr)
        throw EBadParam();

    // Last to go: the document's strings go with it.
    const CRkStringPurgeScope purge;
    const CCurrentDocumentGuard restoreDocument;
    struct CRelease {
        CTindleLarkspireImport& importer;
        ~CRelease() {
            importer.m_document = nullptr;
            importer.m_stack.clear();
        }
    } release{*this};

    TRkPtr<CDbDatabase> document;
    {
        CStreamInputChannel channel(CRkInputStream::CreateFromFile(path, kFormatId, kFileBufferBytes));
        document = UAbImport::ReadImportDocument(channel, false);
    }
    if (!document || !document->GetRoot())
        return false;
    m_document = document;
    if (const TRkPtr<CRkEngine> engine = UEngine::GetEngine())
        engine->SetCurrentDocument(document);
    document->PropagateMasterChanges(1);
    WalkDocument();
    return true;
}

void CTindleLarkspireImport::WalkDocument() {
    const TRkPtr<CDbRootElem> rootHeld = m_document ? m_document->GetRoot() : nullptr;
    if (!rootHeld)
        throw EBadParam();
    CDbRootElem& root = *rootHeld;
    const FRect canvas = root.GetCanvasRect();
    m_origin = {canvas.left, canvas.top};
    CTindleTranslationContext context(*this, m_document);

    const int32_t frameCount = root.GetFrameCount();
    const int32_t lastFrame = frameCount - 1;
    // The normal layers: the walk steps once for each of them per frame
    // (the web layer takes no step).
    int64_t layers = 0;
    for (const TRkPtr<IEnumeration> normal = root.EnumerateLayers(CDbRootElem::kNormalLayers);
         normal && normal->HasMoreElements(); normal->Next())
        ++layers;
    const uint64_t total = uint64_t(layers) * uint64_t(std::max(frameCount, 0));
    // Past 16 bits the host's bar stays full rather than starting over.
    const CProgressScope progress(*m_dialog, uint16_t(std::min<uint64_t>(total, 0xFFFF)));

    const TRkPtr<IVector> aliases = root.CollectAliasesToUpdate(true, true);
    const TRkPtr<IVector> picks = root.CollectSelectableElements(aliases.Get(), false);
    struct MultiFrameItem {
        TRkPtr<CDbElement> element;
        int32_t partIndex;
        int32_t span;
    };
    std::vector<MultiFrameItem> items;
    for (int32_t i = 0, n = picks ? picks->GetCount() : 0; i < n; ++i) {
        const TRkPtr<CPickInfo> pick = RkCast<CPickInfo>(picks->GetAt(i));
        const TRkPtr<CDbElement> element = pick ? pick->GetPickedElement() : nullptr;
        if (!element)
            continue;
        int32_t span = 1;
        if (const auto* instance = dynamic_cast<const CDbAlias*>(element.Get()))
            instance->GetInstanceSettings(&span, nullptr, nullptr, nullptr, nullptr, nullptr);
        items.push_back({element, pick->GetFrame(), span});
    }

    m_frameIndex = 0;
    m_cancelled = 0;
    const int32_t style = GetWorkingSettings().importStyle;
    CTIHandle movieClip = 0;
    CTIHandle sceneLayer = 0;
    if (style == 1)
        movieClip = BeginSymbol(kMovieClipKind, false);
    else if (style == 2)
        AddSceneLayer(m_position.timeline, nullptr, &sceneLayer);

    for (int32_t f = 0; f <= lastFrame; ++f) {
        const TRkPtr<CCelEnumeration> cels = RkCast<CCelEnumeration>(
            root.EnumerateCelsFiltered(CDbRootElem::kNormalLayers, true, false, f, false, false));
        int32_t documentLayerIndex = 0;
        const TRkPtr<CDbFrameInfo> info = m_document->GetFrameInfo(f);
        const TRkPtr<CRkString> frameName = info ? info->GetName() : nullptr;
        if (style == 2) {
            CTIHandle frame = 0;
            if (f == 0) {
                m_frame->GetFrame(&frame, sceneLayer, uint16_t(m_frameIndex));
                m_frame->SetFrameName(frame, CHostText(frameName.Get()).Get());
            } else {
                PopPosition();
                AddNamedKeyframe(sceneLayer, &frame, frameName.Get(), f);
            }
            PushPosition(frame, m_frameIndex);
            m_frameIndex = f;
        }
        while (m_cancelled == 0 && cels && cels->HasMoreElements()) {
            m_dialog->PollCancel(&m_cancelled);
            if (m_cancelled != 0)
                break;
            m_dialog->StepProgress();
            TRkPtr<CDbLayer> layer;
            const TRkPtr<CDbCel> cel = cels->NextCel(&layer);
            if (!cel)
                continue;
            if (style == 1 && movieClip != 0) {
                const TRkPtr<CRkString> layerName = layer ? layer->GetName() : nullptr;
                SelectLayerAndFrame(layerName.Get(), documentLayerIndex, frameName.Get(), f, movieClip);
            }
            if (const TRkPtr<IEnumeration> elements = cel->EnumerateChildrenBackward())
                context.TranslateElements(*elements);
            for (const MultiFrameItem& item : items)
                if (LastsInto(item.partIndex, item.span, m_frameIndex))
                    context.TranslateElement(item.element.Get(), false, false);
            ++documentLayerIndex;
        }
    }

    if (m_cancelled == 0 && style == 1) {
        EndSymbol();
        PushPosition(m_position.frame, m_frameIndex);
        PlaceInstance(nullptr, movieClip, 255);
    }
}

bool CTindleLarkspireImport::LastsInto(int32_t partIndex, int32_t span, int32_t frameIndex) {
    // A shared cel shows its instance from frame 0 on, as its start; counted
    // from -1 it would come twice in frame 0.
    const int64_t first = std::max(partIndex, 0);
    return first < frameIndex && frameIndex < first + int64_t(span);
}

// --- the position stack ---------------------------------------------------------

void CTindleLarkspireImport::PushPosition(CTIHandle container, int32_t frameIndex) {
    if (!m_stack.empty())
        m_stack.back().frameIndex = frameIndex;
    m_stack.push_back({container, m_frameIndex});
    m_container = container;
}

void CTindleLarkspireImport::ReplacePosition(CTIHandle container) {
    if (!m_stack.empty())
        m_stack.pop_back();
    m_stack.push_back({container, m_frameIndex});
    m_container = container;
}

void CTindleLarkspireImport::PopPosition() {
    if (!m_stack.empty())
        m_stack.pop_back();
    if (!m_stack.empty()) {
        m_container = m_stack.back().container;
        m_frameIndex = m_stack.back().frameIndex;
    }
}

// --- the timeline ---------------------------------------------------------------

void CTindleLarkspireImport::AddSceneLayer(CTIHandle timeline, const CDbLayer* layer, CTIHandle* newLayer) {
    CTIHandle made = 0;
    m_layer->AddLayer(&made, timeline, kAddedLayerFlag);
    const TRkPtr<CRkString> name = layer ? layer->GetName() : LibraryString(kImportStringId);
    m_layer->SetLayerName(made, CHostText(name.Get()).Get());
    if (newLayer)
        *newLayer = made;
}

void CTindleLarkspireImport::AddNamedKeyframe(CTIHandle layer, CTIHandle* frame, const CRkString* name,
                                              int32_t frameIndex) {
    CTIHandle made = 0;
    m_frame->AddKeyframe(&made, layer, uint16_t(frameIndex), 1);
    m_frame->SetFrameName(made, CHostText(name).Get());
    if (frame)
        *frame = made;
}

void CTindleLarkspireImport::SelectLayerAndFrame(const CRkString* layerName, int32_t documentLayerIndex,
                                                 const CRkString* frameName, int32_t frameIndex,
                                                 CTIHandle timeline) {
    uint16_t layerCount = 0;
    m_layer->GetLayerCount(&layerCount, timeline);
    const int32_t hostIndex = int32_t(layerCount) - 1 - documentLayerIndex;
    CTIHandle layer = 0;
    if (hostIndex < 0)
        m_layer->AddLayer(&layer, timeline, kAddedLayerFlag);
    else
        m_layer->GetLayer(&layer, timeline, uint16_t(hostIndex));
    if (layerName)
        m_layer->SetLayerName(layer, CHostText(layerName).Get());

    uint16_t frameCount = 0;
    m_frame->GetFrameCount(&frameCount, layer);
    CTIHandle frame = 0;
    bool taken = false;
    if (frameIndex <= int32_t(frameCount) - 1) {
        m_frame->GetFrame(&frame, layer, uint16_t(frameIndex));
        taken = true;
        if (frameIndex > 0) {
            // The same handle as the frame before: inside a keyframe span.
            CTIHandle before = 0;
            m_frame->GetFrame(&before, layer, uint16_t(frameIndex - 1));
            taken = before != frame;
        }
    }
    if (!taken)
        m_frame->AddKeyframe(&frame, layer, uint16_t(frameIndex), 1);
    if (frameName)
        m_frame->SetFrameName(frame, CHostText(frameName).Get());
    m_frameIndex = frameIndex;
    ReplacePosition(frame);
}

// --- host objects -----------------------------------------------------------------

CTindlePoint CTindleLarkspireImport::ToTwips(float x, float y) const {
    return {TruncToInt((double(x) - m_origin.x) * 20.0), TruncToInt((double(y) - m_origin.y) * 20.0)};
}

void CTindleLarkspireImport::TranslatePath(CDbPath&, const CDbBrushParms*, uint32_t, const CDbStdFillParms*,
                                           IDbPathFillShape*, uint32_t) {
    throw EInternalError();
}

void CTindleLarkspireImport::TranslateText(CDbText&) { throw EInternalError(); }

void CTindleLarkspireImport::TranslateImage(CDbImage& image) {
    FRect own = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    image.GetBounds(0, own);
    const double width = double(own.right) - own.left;
    const double height = double(own.bottom) - own.top;
    const int32_t columns = TruncToInt(width);
    const int32_t rows = TruncToInt(height);
    if (columns <= 0 || rows <= 0)
        return;
    const int32_t left = TruncToInt(own.left);
    const int32_t top = TruncToInt(own.top);
    const int32_t right = TruncToInt(own.right);
    // The integer rectangle can be a pixel wider than the truncated width:
    // the row buffer holds either.
    const int64_t rectWidth = int64_t(right) - left;
    const int64_t bufferPixels = std::max<int64_t>(rectWidth, columns);
    if (uint64_t(bufferPixels) > CTindleTranslationContext::kMaxRasterPixels ||
        uint64_t(columns) * uint64_t(rows) > CTindleTranslationContext::kMaxRasterPixels)
        throw EOutOfMem();
    std::vector<uint32_t> row(size_t(bufferPixels), 0);

    CTIHandle bitmap = 0;
    m_bitmap->NewBitmap(&bitmap, 0, columns, rows, 0);
    for (int32_t r = 0; r < rows; ++r) {
        std::fill(row.begin(), row.end(), 0u);
        const int64_t y = int64_t(top) + r;
        if (y < INT32_MAX)
            image.CopyPixelsOut({left, int32_t(y), right, int32_t(y + 1)}, row.data(), uint32_t(bufferPixels * 4));
        uint8_t* bytes = nullptr;
        m_bitmap->GetRow(bitmap, r, &bytes);
        if (bytes == nullptr)
            continue;
        for (int32_t x = 0; x < columns; ++x) {
            const uint32_t pixel = row[size_t(x)];
            bytes[4 * x + 0] = uint8_t(pixel);
            bytes[4 * x + 1] = uint8_t(pixel >> 8);
            bytes[4 * x + 2] = uint8_t(pixel >> 16);
            bytes[4 * x + 3] = uint8_t(pixel >> 24);
        }
    }
    CTIHandle item = 0;
    m_bitmap->PlaceBitmap(&item, bitmap, m_container);
    CTindleMatrix matrix = {};
    m_math->SetIdentity(&matrix);
    FRect withEffects = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    image.GetBounds(1, withEffects);
    matrix.tx = TruncToInt((double(withEffects.left) - m_origin.x) * 20.0);
    matrix.ty = TruncToInt((double(withEffects.top) - m_origin.y) * 20.0);
    m_bitmap->SetMatrix(item, &matrix);
}

void CTindleLarkspireImport::BeginGroup() {
    CTIHandle group = 0;
    m_shape->NewGroup(&group, m_container);
    PushPosition(group, m_frameIndex);
}

void CTindleLarkspireImport::EndGroup() { PopPosition(); }

CTIHandle CTindleLarkspireImport::BeginSymbol(int32_t masterKind, bool mask) {
    if (m_folder == 0) {
        const CHostText folderName(LibraryString(kFolderStringId).Get());
        m_library->FindFolder(&m_folder, folderName.Get());
        if (m_folder == 0)
            m_library->NewFolder(&m_folder, folderName.Get(), 0);
    }
    const int32_t hostKind = masterKind == kMovieClipKind ? 0 : masterKind == kButtonKind ? 1 : 2;
    CTIHandle symbol = 0;
    m_library->NewSymbol(&symbol, 0, hostKind, m_folder);
    CTIHandle layer = 0;
    m_layer->GetLayer(&layer, symbol, 0);
    if (mask) {
        const CTindleLayerProperties properties = {2, {0, 0, 0}};
        m_layer->SetLayerProperties(layer, &properties);
        m_maskLayer = layer;
    }
    const int32_t remembered = m_frameIndex;
    m_frameIndex = 0;
    CTIHandle frame = 0;
    m_frame->GetFrame(&frame, layer, 0);
    PushPosition(frame, remembered);
    return symbol;
}

void CTindleLarkspireImport::EndSymbol() { PopPosition(); }

void CTindleLarkspireImport::PlaceInstance(CDbElement* element, CTIHandle symbol, uint8_t opacity) {
    CTIHandle instance = 0;
    m_itemInstance->NewInstance(&instance, m_container, symbol);
    if (element != nullptr) {
        CTindleMatrix matrix = {};
        m_math->SetIdentity(&matrix);
        if (auto* alias = dynamic_cast<CDbAlias*>(element)) {
            // The plain transform; the tweened one of later frames comes
            // with the instance translation.
            CMatrix3x3 transform;
            alias->GetTransform(transform);
            if (transform.m02 == 0.0 && transform.m12 == 0.0) {
                matrix.a = m_math->ToFixed(float(transform.m00));
                matrix.b = m_math->ToFixed(float(transform.m01));
                matrix.c = m_math->ToFixed(float(transform.m10));
                matrix.d = m_math->ToFixed(float(transform.m11));
            }
            matrix.tx = TruncToInt(transform.m20 * 20.0);
            matrix.ty = TruncToInt(transform.m21 * 20.0);
        }
        m_itemInstance->SetMatrix(instance, &matrix);
    }
    const int32_t t = int32_t(opacity) * 100 + 128;
    const int16_t values[8] = {100, 100, 100, int16_t((t + (t >> 8)) >> 8), 0, 0, 0, 0};
    m_itemInstance->SetColorTransform(instance, values);
}

void CTindleLarkspireImport::PushLayer(CTIHandle timeline, uint8_t placement, uint8_t masked) {
    CTIHandle layer = 0;
    m_layer->AddLayer(&layer, timeline, placement);
    if (masked)
        m_layer->SetMaskLayer(m_maskLayer, layer);
    CTIHandle frame = 0;
    m_frame->GetFrame(&frame, layer, uint16_t(m_frameIndex));
    ReplacePosition(frame);
}

void CTindleLarkspireImport::AddNamedLayerAtFrame(CTIHandle timeline, int32_t frameIndex) {
    SelectLayerAndFrame(nullptr, 0, nullptr, frameIndex, timeline);
}
