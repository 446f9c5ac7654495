/*
 * Reads a document from a file and rebuilds it through the host's modules as layers, frames,
 * shapes, texts, bitmaps and symbols. Import clears the state left by an earlier run, loads the
 * document and hands it to WalkDocument, which goes through frames and cels and passes elements to
 * a translation context constructed with this importer. The Translate, Begin, End and Place
 * methods create host objects in m_container, so a position must be selected before they run. The
 * position stack keeps m_container and m_frameIndex in step while groups and symbols nest, which
 * makes it necessary to pair each Begin with its End. Document coordinates are floats relative to
 * the canvas; host coordinates are integers, 20 to the pixel.
 */
#include "host/tindle_import.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/alias.h"
#include "document/look/brush_parms.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "document/text/text.h"
#include "document/text/text_run_iterator.h"
#include "framework/geometry/math_utils.h"
#include "geometry/bez_point.h"
#include "geometry/contour.h"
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

// Host texts are narrow; UTF-8 keeps every name.
class CHostText {
public:
    explicit CHostText(const CRkString* text) { CTempBuffer::FromStringUtf8(m_buffer, text); }
    // The pointer lives only as long as this object. A temporary passed straight into a host call
    // is fine, because it lasts until the end of the full expression; storing the pointer beyond
    // that would leave it dangling.
    const char* Get() const { return m_buffer.Bytes(); }

private:
    CTempBuffer m_buffer;
};

// Ends the host's progress however the walk ends.
class CProgressScope {
public:
    CProgressScope(CTIDialogModule& dialog, uint16_t total) : m_dialog(dialog) { m_dialog.BeginProgress(0, total, 1); }
    // An exception leaving a destructor ends the program, and this one may run while another
    // exception unwinds, so a failure of EndProgress is swallowed here.
    ~CProgressScope() {
        try {
            m_dialog.EndProgress();
        } catch (...) {
        }
    }
    // A copy would call EndProgress a second time for one BeginProgress.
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
    // m_folder and m_maskLayer hold host handles found during an import, so they start from zero
    // too; BeginSymbol looks its folder up again when m_folder is 0.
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
    // This style hands the file to the bitmap module and loads no document. It uses only
    // narrowPath, which is why it comes before the null check on path.
    if (GetWorkingSettings().importStyle == 3) {
        CTIHandle item = 0;
        m_bitmap->ImportFile(&item, m_position.frame, narrowPath, 1);
        return true;
    }
    if (path == nullptr)
        throw EBadParam();

    // Last to go: the document's strings go with it.
    const CRkStringPurgeScope purge;
    // Locals are destroyed in reverse order: first the local document pointer, then release, then
    // this guard, and the purge scope last. Moving one of these declarations changes that order.
    const CCurrentDocumentGuard restoreDocument;
    // Runs on each exit from here on, exceptions included, so that m_document does not keep the
    // document referenced after the import and no stale positions stay on the stack.
    struct CRelease {
        CTindleLarkspireImport& importer;
        ~CRelease() {
            importer.m_document = nullptr;
            importer.m_stack.clear();
        }
    } release{*this};

    TRkPtr<CDbDatabase> document;
    {
        // The channel is closed at the end of this block, before the walk starts; document is
        // declared outside so that it outlives the channel.
        CStreamInputChannel channel(CRkInputStream::CreateFromFile(path, kFormatId, kFileBufferBytes));
        document = UAbImport::ReadImportDocument(channel, false);
    }
    // A file that yields no document or no root is reported by the return value, while missing
    // modules or a null path throw.
    if (!document || !document->GetRoot())
        return false;
    m_document = document;
    // Without an engine the import still goes on; only the current document is left as it was.
    if (const TRkPtr<CRkEngine> engine = UEngine::GetEngine())
        engine->SetCurrentDocument(document);
    document->PropagateMasterChanges(1);
    WalkDocument();
    return true;
}

// Walks frame by frame and, within a frame, cel by cel. Style 1 builds a movie clip with its own
// layers and places one instance of it at the end; style 2 puts the cels of a frame together into
// one keyframe of a single new layer.
void CTindleLarkspireImport::WalkDocument() {
    const TRkPtr<CDbRootElem> rootHeld = m_document ? m_document->GetRoot() : nullptr;
    if (!rootHeld)
        throw EBadParam();
    CDbRootElem& root = *rootHeld;
    const FRect canvas = root.GetCanvasRect();
    // ToTwips and the matrix offsets of texts and bitmaps subtract this point, so the canvas's top
    // left corner lands on the host's 0, 0. It must be set before an element is translated.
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
    // The product is formed in 64 bits so that it cannot overflow, and a negative frame count is
    // raised to 0 before the unsigned cast would turn it into a huge number.
    const uint64_t total = uint64_t(layers) * uint64_t(std::max(frameCount, 0));
    // Past 16 bits the host's bar stays full rather than starting over.
    const CProgressScope progress(*m_dialog, uint16_t(std::min<uint64_t>(total, 0xFFFF)));

    const TRkPtr<IVector> aliases = root.CollectAliasesToUpdate(true, true);
    const TRkPtr<IVector> picks = root.CollectSelectableElements(aliases.Get(), false);
    // Elements that may have to be shown again in frames after the one they start in. They are
    // collected once, before the walk, and tested with LastsInto.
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
        // A span of 1 never passes LastsInto, so elements that are not a CDbAlias are translated
        // only through their own cel.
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
    // BeginSymbol also pushes the clip's first frame, which is the entry that SelectLayerAndFrame
    // later replaces for each cel.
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
            // Frame 0 is fetched from the new layer rather than added; later frames each get a
            // keyframe of their own.
            if (f == 0) {
                m_frame->GetFrame(&frame, sceneLayer, uint16_t(m_frameIndex));
                m_frame->SetFrameName(frame, CHostText(frameName.Get()).Get());
            } else {
                // Takes the previous frame's entry off before the new one is pushed; otherwise the
                // stack would grow by one entry per frame.
                PopPosition();
                AddNamedKeyframe(sceneLayer, &frame, frameName.Get(), f);
            }
            PushPosition(frame, m_frameIndex);
            // The entry just pushed still carries the previous index. That does no harm, since a
            // nested PushPosition writes the current one into it: in frame 4 the entry starts with
            // 3, BeginGroup changes it to 4, and EndGroup restores 4.
            m_frameIndex = f;
        }
        while (m_cancelled == 0 && cels && cels->HasMoreElements()) {
            // Polled once per cel, before any of its elements is translated, so a cancel takes
            // effect between cels and not inside one.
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
                // Moves the current position to this cel's layer and frame inside the clip; the
                // elements translated below land there.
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
        // The clip's entry is the only one on the stack, so popping it leaves m_container still
        // pointing into the clip. The push that follows moves it to the frame where the import
        // began; without it the clip would be placed inside itself.
        EndSymbol();
        PushPosition(m_position.frame, m_frameIndex);
        // With no element the instance gets no matrix, and 255 makes it fully opaque.
        PlaceInstance(nullptr, movieClip, 255);
    }
}

bool CTindleLarkspireImport::LastsInto(int32_t partIndex, int32_t span, int32_t frameIndex) {
    // A shared cel shows its instance from frame 0 on, as its start; counted
    // from -1 it would come twice in frame 0.
    const int64_t first = std::max(partIndex, 0);
    // The start frame is left out because its own cel already supplies the element. With partIndex
    // 2 and span 3 the result is true for frames 3 and 4 only. The sum is formed in 64 bits so
    // that a large span cannot overflow.
    return first < frameIndex && frameIndex < first + int64_t(span);
}

// --- the position stack ---------------------------------------------------------

void CTindleLarkspireImport::PushPosition(CTIHandle container, int32_t frameIndex) {
    // frameIndex is the index to come back to, and it is stored in the entry being left. The new
    // entry takes m_frameIndex, so a caller that changes the index for the new level does so
    // before the call and passes the old one here.
    if (!m_stack.empty())
        m_stack.back().frameIndex = frameIndex;
    m_stack.push_back({container, m_frameIndex});
    m_container = container;
}

void CTindleLarkspireImport::ReplacePosition(CTIHandle container) {
    // Swaps the top entry and keeps the depth, so the enclosing Begin and End still match. On an
    // empty stack it simply pushes. m_frameIndex must already hold the index that belongs to the
    // new container.
    if (!m_stack.empty())
        m_stack.pop_back();
    m_stack.push_back({container, m_frameIndex});
    m_container = container;
}

void CTindleLarkspireImport::PopPosition() {
    if (!m_stack.empty())
        m_stack.pop_back();
    // When the last entry goes, m_container and m_frameIndex keep their values, so a caller that
    // empties the stack has to push again before it creates anything.
    if (!m_stack.empty()) {
        m_container = m_stack.back().container;
        m_frameIndex = m_stack.back().frameIndex;
    }
}

// --- the timeline ---------------------------------------------------------------

void CTindleLarkspireImport::AddSceneLayer(CTIHandle timeline, const CDbLayer* layer, CTIHandle* newLayer) {
    CTIHandle made = 0;
    m_layer->AddLayer(&made, timeline, kAddedLayerFlag);
    // Without a document layer the name comes from the library's string resources.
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

// Finds or creates the host layer and keyframe for one document cel and makes that keyframe the
// current position. Null names leave the host's names alone.
void CTindleLarkspireImport::SelectLayerAndFrame(const CRkString* layerName, int32_t documentLayerIndex,
                                                 const CRkString* frameName, int32_t frameIndex,
                                                 CTIHandle timeline) {
    uint16_t layerCount = 0;
    m_layer->GetLayerCount(&layerCount, timeline);
    // Host layers are counted from the end: with 3 layers, document layer 0 gives index 2 and
    // document layer 2 gives 0. Document layer 3 gives -1, which means the layer does not exist
    // yet and is added.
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
    // An existing frame is used only if a keyframe starts there. Frame 0 passes as soon as the
    // layer has a frame; a later one must differ from its predecessor, otherwise drawing into it
    // would change the earlier frames of the span as well.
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
    // Set before ReplacePosition, which copies m_frameIndex into the new entry.
    m_frameIndex = frameIndex;
    ReplacePosition(frame);
}

// --- host objects -----------------------------------------------------------------

CTindlePoint CTindleLarkspireImport::ToTwips(float x, float y) const {
    // There are 20 twips to a pixel: with the canvas's left edge at 10, x = 12.5 gives 50. The
    // arithmetic is done in double and clamped at the end, so far-off coordinates stick at the
    // limits of int32_t instead of wrapping.
    return {UMath::ClampToInt32((double(x) - m_origin.x) * 20.0), UMath::ClampToInt32((double(y) - m_origin.y) * 20.0)};
}

// Builds one host shape from all contours of the path: each contour fills an edge list, the lists
// are added to the shape, and CompleteShape then applies the fill. The styles are freed only after
// that call.
void CTindleLarkspireImport::TranslatePath(CDbPath& path, const CDbBrushParms* brush, uint32_t strokeColor,
                                           const CDbStdFillParms* fill, IDbPathFillShape* fillHandles,
                                           uint32_t fillColor) {
    CTIFillStyle* fillStyle = nullptr;
    m_shape->NewFillStyle(&fillStyle);
    // Without a fill the style object is still created and handed to CompleteShape, but no colour
    // is set on it.
    if (fill != nullptr && fill->fillKind != CTindleTranslationContext::kNoFill && fillStyle != nullptr) {
        const CTindleColor solid = UTindleColor::FromArgb(fillColor);
        fillStyle->SetSolidColor(&solid);
        if (fill->gradient)
            SetGradient(*fillStyle, *fill, fillHandles);
    }

    CTILineStyle* lineStyle = nullptr;
    m_shape->NewLineStyle(&lineStyle);
    if (lineStyle != nullptr) {
        const CTindleColor stroke = UTindleColor::FromArgb(strokeColor);
        lineStyle->SetColor(&stroke);
        lineStyle->Apply();
        // The diameter is cut to whole pixels before scaling, so 2.7 becomes 40 twips and not 54.
        // Without a brush no width is set.
        if (brush != nullptr)
            lineStyle->SetWidth(int32_t(brush->tip.diameter) * 20);
    }

    const int32_t contours = path.GetContourCount();
    // An open first contour leaves a gap in the outline of a filled path; the flag asks for one
    // extra edge to close it. Only the first contour is treated this way.
    bool closeForFill = fill != nullptr && contours > 0 && !path.GetContour(0)->IsClosed();
    CTIHandle shape = 0;
    m_shape->NewShape(&shape, m_container, 0);
    std::vector<CBezPt> points;
    for (int32_t c = 0; c < contours; ++c) {
        const TRkPtr<CContour> contour = path.GetContour(c);
        const int32_t n = contour->GetPointCount();
        std::vector<CTIEdgeList*> made;
        CTIEdgeList* edges = nullptr;
        m_shape->NewEdgeList(&edges);
        made.push_back(edges);
        if (n > 0) {
            points.resize(size_t(n));
            contour->GetBezPts(0, n, points.data());
            // A cubic segment takes the start anchor, the control point leaving it, the control
            // point entering the end anchor, and the end anchor. n points give n - 1 segments, and
            // a closed contour adds one from the last point back to the first.
            const auto addSegment = [&](CTIEdgeList* list, const CBezPt& from, const CBezPt& to) {
                const CTindlePoint p0 = ToTwips(from.anchor.x, from.anchor.y);
                const CTindlePoint p1 = ToTwips(from.successor.x, from.successor.y);
                const CTindlePoint p2 = ToTwips(to.predecessor.x, to.predecessor.y);
                const CTindlePoint p3 = ToTwips(to.anchor.x, to.anchor.y);
                const CTindleSegment segment = {{p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}};
                if (list != nullptr)
                    list->AddSegment(&segment);
            };
            for (int32_t i = 1; i < n; ++i)
                addSegment(edges, points[size_t(i - 1)], points[size_t(i)]);
            if (contour->IsClosed())
                addSegment(edges, points[size_t(n - 1)], points[0]);
            m_shape->AddEdges(shape, edges, lineStyle);
            if (closeForFill) {
                closeForFill = false;
                CTIEdgeList* closing = nullptr;
                m_shape->NewEdgeList(&closing);
                made.push_back(closing);
                // The closing edge gets a fresh line style with neither the stroke's colour nor
                // its width, to keep it apart from the edges the path really has.
                CTILineStyle* plain = nullptr;
                m_shape->NewLineStyle(&plain);
                addSegment(closing, points[size_t(n - 1)], points[0]);
                m_shape->AddEdges(shape, closing, plain);
                m_shape->FreeLineStyle(plain);
            }
        } else {
            m_shape->AddEdges(shape, edges, lineStyle);
            // The closing edge belongs to a first contour with points.
            closeForFill = false;
        }
        for (CTIEdgeList* list : made)
            m_shape->FreeEdgeList(list);
    }
    m_shape->CompleteShape(&shape, fillStyle, 1);
    m_shape->FreeFillStyle(fillStyle);
    m_shape->FreeLineStyle(lineStyle);
}

void CTindleLarkspireImport::SetGradient(CTIFillStyle& fillStyle, const CDbStdFillParms& fill,
                                         IDbPathFillShape* fillHandles) {
    CTindleGradient record = {};
    // All slots are initialised, since only the first stopCount of them are filled below.
    for (CTindleColor& color : record.colors)
        color.Init(0);
    const std::vector<CGradientStop>& stops = fill.gradient->GetStopList(true);
    // The loop below writes one colour and one position per stop, and both arrays are filled to at
    // most 8 entries; further stops are dropped.
    const size_t count = std::min<size_t>(stops.size(), 8);
    record.stopCount = uint8_t(count);
    for (size_t i = 0; i < count; ++i) {
        record.colors[i] = UTindleColor::FromArgb(stops[i].colour);
        // Maps 0 to 1 onto 0 to 255, so 0.2 becomes 51 and 1.0 becomes 255. The cast keeps only
        // the low byte, which makes the range 0 to 1 a precondition.
        record.positions[i] = uint8_t(UMath::ClampToInt32(double(stops[i].position) * 255.0));
    }
    FPoint p0, p1, p2;
    if (fillHandles != nullptr)
        fillHandles->GetFillHandles(p0, p1, p2);
    const uint8_t kind = fill.fillKind;
    // Handles 100 pixels apart give a scale of 100 * 4 * 20 = 8000. Only the elliptical kind
    // measures its second axis separately, from p0 to p2.
    const int32_t first = UMath::ClampToInt32(std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y) * 4.0 * 20.0);
    int32_t sx = first, sy = first;
    if (kind == UDbFillKind::kElliptical)
        sy = UMath::ClampToInt32(std::hypot(double(p2.x) - p0.x, double(p2.y) - p0.y) * 4.0 * 20.0);
    CTindlePoint centre;
    if (kind == UDbFillKind::kLinear) {
        // A linear gradient is centred halfway between p0 and p1 and reaches half the distance to
        // either side, so the 8000 becomes 4000. The other kinds are centred on p0, with the
        // handle distance as their reach.
        sx /= 2;
        sy /= 2;
        centre = {UMath::ClampToInt32(((double(p0.x) + p1.x) / 2.0 - m_origin.x) * 20.0),
                  UMath::ClampToInt32(((double(p0.y) + p1.y) / 2.0 - m_origin.y) * 20.0)};
    } else {
        centre = ToTwips(p0.x, p0.y);
    }
    const double angle = UMath::AngleDegrees(double(p1.x) - p0.x, double(p1.y) - p0.y);
    CTindleMatrix scale = {}, translation = {}, rotation = {}, turned = {}, matrix = {};
    m_math->SetScale(&scale, sx, sy);
    m_math->SetTranslation(&translation, &centre);
    m_math->SetRotation(&rotation, m_math->ToFixed(float(angle)));
    // The order matters: scale comes first, then rotation, then translation. Scaling after the
    // rotation would distort the turned axes, and after the translation it would move the centre.
    m_math->Multiply(&rotation, &translation, &turned);
    m_math->Multiply(&scale, &turned, &matrix);
    if (kind == UDbFillKind::kRadial || kind == UDbFillKind::kContourGrad) {
        fillStyle.SetRadialGradient(&record, &matrix);
    } else if (kind == UDbFillKind::kElliptical) {
        // The skew is how far the second axis departs from a right angle to the first. With the
        // first at 30 degrees and the second at 130, it is 130 - 120 = 10; perpendicular axes give
        // 0.
        const double skewAngle = UMath::AngleDegrees(double(p2.x) - p0.x, double(p2.y) - p0.y) - (angle + 90.0);
        CTindleMatrix skew = {}, skewed = {};
        m_math->SetSkew(&skew, m_math->ToFixed(float(skewAngle)));
        m_math->Multiply(&skew, &matrix, &skewed);
        fillStyle.SetRadialGradient(&record, &skewed);
    } else {
        fillStyle.SetLinearGradient(&record, &matrix);
    }
}

namespace {

// Held to the host's 16-bit fields rather than wrapped.
int16_t Saturate16(double value) {
    const int32_t v = UMath::ClampToInt32(value);
    return int16_t(std::clamp(v, -32768, 32767));
}

void SetAlignment(int32_t justification, CTIParagraphAttributes& paragraph) {
    switch (justification) {
    case 1:
        paragraph.AlignCentre();
        break;
    case 2:
        paragraph.AlignRight();
        break;
    case 3:
        paragraph.AlignJustified();
        break;
    default:
        // Covers 0 and any value not listed above.
        paragraph.AlignLeft();
        break;
    }
}

// A point size in twips: its whole points, at most 65535, times 20.
int32_t SizeTwips(double points) { return std::clamp(UMath::ClampToInt32(points), 0, 65535) * 20; }

// The font name as narrow text, at most 1023 bytes.
std::string FontName(const CRkString* name) {
    std::string text = CHostText(name).Get();
    if (text.size() > 1023) {
        // If a three-byte character starts at byte 1022, byte 1023 is a continuation byte, so the
        // cut moves back to 1022 and the whole character is dropped.
        size_t cut = 1023;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

}  // namespace

// The leading :: is essential: without it the name would resolve to this member, which would then
// call itself without end.
void UTindleText::SetAlignment(int32_t justification, CTIParagraphAttributes& paragraph) {
    ::SetAlignment(justification, paragraph);
}

// Sets up the attributes for the text as a whole, creates the item, then appends the text run by
// run with the same paragraph and character objects. Position and box size follow at the end,
// because the width depends on the widest kerning met in the runs.
void CTindleLarkspireImport::TranslateText(CDbText& text) {
    CTITextAttributes* textAttributes = nullptr;
    CTIParagraphAttributes* paragraph = nullptr;
    CTICharacterAttributes* character = nullptr;
    m_text->NewTextAttributes(&textAttributes);
    m_text->NewParagraphAttributes(&paragraph);
    m_text->NewCharacterAttributes(&character);
    if (textAttributes == nullptr || paragraph == nullptr || character == nullptr) {
        // A host that made no objects gets none freed either.
        if (textAttributes != nullptr)
            m_text->FreeTextAttributes(textAttributes);
        if (character != nullptr)
            m_text->FreeCharacterAttributes(character);
        if (paragraph != nullptr)
            m_text->FreeParagraphAttributes(paragraph);
        return;
    }
    // Frees the three objects on each way out from here, exceptions included, and swallows
    // failures because it may run during unwinding.
    struct CFree {
        CTITextModule& module;
        CTITextAttributes* t;
        CTIParagraphAttributes* p;
        CTICharacterAttributes* c;
        ~CFree() {
            try {
                module.FreeTextAttributes(t);
                module.FreeCharacterAttributes(c);
                module.FreeParagraphAttributes(p);
            } catch (...) {
            }
        }
    } release{*m_text, textAttributes, paragraph, character};

    textAttributes->Reset(0, 0);
    const int32_t orientation = text.GetOrientation();
    // Orientation 0 gives the pair 0, 1; 1 gives 1, 0; 2 gives 0, 0; and 3 gives 1, 1.
    textAttributes->SetDirection(orientation == 1 || orientation == 3 ? 1 : 0,
                                 orientation != 1 && orientation != 2 ? 1 : 0);
    CTIHandle item = 0;
    m_text->NewTextItem(&item, m_container, textAttributes);

    FRect withEffects = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    FRect own = withEffects;
    // The bounds with effects decide where the item goes, the ones without decide how large its
    // box is.
    text.GetBounds(1, withEffects);
    text.GetBounds(0, own);
    const double lineMetric = text.MeasureBoxLines(0);
    const int32_t boxWidth = UMath::ClampToInt32((double(own.right) - own.left) * 20.0);
    const int32_t boxHeight = UMath::ClampToInt32((double(own.bottom) - own.top) * 20.0);

    int32_t justification = 0;
    double spaceBefore = 0.0, spaceAfter = 0.0, indent = 0.0;
    text.GetJustification(justification, 1);
    text.GetSpacingBefore(spaceBefore, 1);
    text.GetSpacingAfter(spaceAfter, 1);
    text.GetParagraphIndent(indent, 1);
    SetAlignment(justification, *paragraph);
    paragraph->SetSpaceBefore(UMath::ClampToInt32(spaceBefore));
    paragraph->SetSpaceAfter(UMath::ClampToInt32(spaceAfter));
    paragraph->SetIndent(int32_t(Saturate16(indent)) * 20);

    TRkPtr<CRkString> fontName;
    bool bold = false, italic = false;
    uint32_t color = 0xFF000000;
    double points = 0.0, leading = 1.0, rangeKerning = 0.0;
    int32_t leadingMode = 0;
    text.GetFontName(fontName, 1);
    text.GetBold(bold, 1);
    text.GetItalic(italic, 1);
    text.GetFillColor(color, 1);
    text.GetPointSize(points, 1);
    text.GetLeading(leading, leadingMode, 1);
    text.GetRangeKerning(rangeKerning, 1);
    character->SetFontName(FontName(fontName.Get()).c_str());
    character->SetBold(bold ? 1 : 0);
    character->SetItalic(italic ? 1 : 0);
    const CTindleColor hostColor = UTindleColor::FromArgb(color);
    character->SetColor(&hostColor);
    character->SetSize(SizeTwips(points));
    // Leading is a multiple of the point size, and 1.1 counts as no extra. At 10 points, 2.1 gives
    // 200 twips and 1.0 gives -20.
    paragraph->SetExtraLeading(Saturate16((leading - 1.1) * points * 20.0));
    character->SetAutoKern(text.GetAutoKern() ? 1 : 0);
    // Kerning is a fraction of the point size: 0.05 at 20 points is 20 twips.
    int16_t widestKerning = Saturate16(rangeKerning * points * 20.0);
    character->SetKerning(widestKerning);
    character->Commit();

    // An empty text appends no runs, yet its item still gets a matrix below.
    if (text.GetCharCount() > 0) {
        m_text->BeginRuns(item, 0, 0, paragraph, character);
        CTextRunIterator runs{TRkPtr<CDbText>(&text)};
        CTextStyle style;
        uint32_t start = 0, length = 0;
        // A run changes only what its style sets. Anything else keeps the value of the run before,
        // not that of the whole text, because the attribute objects and points carry over.
        while (runs.Next(style, &start, &length)) {
            if (style.IsFontNameSet())
                character->SetFontName(FontName(style.GetFontName().Get()).c_str());
            // Handled before leading and kerning, which both multiply by points and would
            // otherwise use the previous run's size.
            if (style.IsPointSizeSet()) {
                points = style.GetPointSize();
                character->SetSize(SizeTwips(points));
            }
            if (style.IsBoldSet())
                character->SetBold(style.GetBold() ? 1 : 0);
            if (style.IsItalicSet())
                character->SetItalic(style.GetItalic() ? 1 : 0);
            if (style.IsLeadingSet())
                paragraph->SetExtraLeading(Saturate16(double(Saturate16((style.GetLeading() - 1.1) * points)) * 20.0));
            if (style.IsJustificationSet())
                SetAlignment(style.GetJustification(), *paragraph);
            if (style.IsFillColorSet()) {
                const CTindleColor runColor = UTindleColor::FromArgb(style.GetFillColor());
                character->SetColor(&runColor);
            }
            if (style.IsParagraphIndentSet())
                paragraph->SetIndent(int32_t(Saturate16(style.GetParagraphIndent())) * 20);
            if (style.IsSpacingBeforeSet())
                paragraph->SetSpaceBefore(UMath::ClampToInt32(style.GetSpacingBefore()));
            if (style.IsSpacingAfterSet())
                paragraph->SetSpaceAfter(UMath::ClampToInt32(style.GetSpacingAfter()));
            const auto kern = [&](double value) {
                const int16_t k = Saturate16(value * points * 20.0);
                widestKerning = std::max(widestKerning, k);
                character->SetKerning(k);
            };
            if (style.IsRangeKerningSet())
                kern(style.GetRangeKerning());
            // Comes after the range kerning on purpose: a run with both ends up with its own
            // kerning, while widestKerning has taken account of both.
            if (style.IsKerningSet())
                kern(style.GetKerning());
            const TRkPtr<CRkString> run = text.GetSubstring(start, length);
            const CHostText narrow(run.Get());
            // The length is in bytes of UTF-8, not characters, so a run holding only an é has
            // length 2.
            m_text->AppendRun(item, narrow.Get(), int32_t(std::strlen(narrow.Get())), 0, paragraph, character);
        }
    }

    CTindleMatrix matrix = {};
    m_math->SetIdentity(&matrix);
    CMatrix3x3 transform;
    text.GetTransform(transform);
    // m02 and m12 are the perspective terms. A transform that uses them has no counterpart in the
    // host's six-value matrix, so the text then keeps the identity and is only moved.
    if (transform.m02 == 0.0 && transform.m12 == 0.0) {
        matrix.a = m_math->ToFixed(float(transform.m00));
        matrix.b = m_math->ToFixed(float(transform.m01));
        matrix.c = m_math->ToFixed(float(transform.m10));
        matrix.d = m_math->ToFixed(float(transform.m11));
    }
    // The offset comes from the bounds with effects and not from the transform's own translation.
    matrix.tx = UMath::ClampToInt32(double(matrix.tx) + (double(withEffects.left) - m_origin.x) * 20.0);
    matrix.ty = UMath::ClampToInt32(double(matrix.ty) + (double(withEffects.top) - m_origin.y) * 20.0 - 2.0 * lineMetric - 15.0);
    m_text->SetMatrix(item, &matrix);

    // Only text that wraps gets a fixed box; with hard breaks alone no size is set. The width has
    // room for the widest kerning. The height grows by the last point size in effect plus 8, so 12
    // points add 400 twips.
    if (!text.HasOnlyHardLineBreaks()) {
        m_text->SetWidth(item, UMath::ClampToInt32(double(boxWidth) + widestKerning));
        m_text->SetHeight(item, UMath::ClampToInt32(double(boxHeight) + (points + 8.0) * 20.0));
    }
}

void CTindleLarkspireImport::TranslateImage(CDbImage& image) {
    // Starts inverted: if GetBounds left it untouched, the width would be -64000 and the image
    // would be skipped below.
    FRect own = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    image.GetBounds(0, own);
    const double width = double(own.right) - own.left;
    const double height = double(own.bottom) - own.top;
    const int32_t columns = UMath::ClampToInt32(width);
    const int32_t rows = UMath::ClampToInt32(height);
    if (columns <= 0 || rows <= 0)
        return;
    const int32_t left = UMath::ClampToInt32(own.left);
    const int32_t top = UMath::ClampToInt32(own.top);
    const int32_t right = UMath::ClampToInt32(own.right);
    // The integer rectangle can be a pixel wider than the truncated width:
    // the row buffer holds either.
    const int64_t rectWidth = int64_t(right) - left;
    // Edges at 0.9 and 3.1 give 2 columns but a rectangle of 3 pixels, while -0.5 and 2.5 give 3
    // columns and a rectangle of 2. Taking the larger covers the copy as well as the loop over
    // columns.
    const int64_t bufferPixels = std::max<int64_t>(rectWidth, columns);
    // Checked in 64 bits before anything is allocated, as columns times rows can exceed 32 bits.
    if (uint64_t(bufferPixels) > CTindleTranslationContext::kMaxRasterPixels ||
        uint64_t(columns) * uint64_t(rows) > CTindleTranslationContext::kMaxRasterPixels)
        throw EOutOfMem();
    std::vector<uint32_t> row(size_t(bufferPixels), 0);

    CTIHandle bitmap = 0;
    m_bitmap->NewBitmap(&bitmap, 0, columns, rows, 0);
    for (int32_t r = 0; r < rows; ++r) {
        // Pixels that the copy does not write come out as zero rather than repeating the row
        // above.
        std::fill(row.begin(), row.end(), 0u);
        const int64_t y = int64_t(top) + r;
        // y + 1 must still fit into an int32_t.
        if (y < INT32_MAX)
            image.CopyPixelsOut({left, int32_t(y), right, int32_t(y + 1)}, row.data(), uint32_t(bufferPixels * 4));
        uint8_t* bytes = nullptr;
        m_bitmap->GetRow(bitmap, r, &bytes);
        if (bytes == nullptr)
            continue;
        for (int32_t x = 0; x < columns; ++x) {
            const uint32_t pixel = row[size_t(x)];
            // Writes the low byte first whatever the machine's byte order: 0xAABBCCDD is stored as
            // DD CC BB AA.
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
    matrix.tx = UMath::ClampToInt32((double(withEffects.left) - m_origin.x) * 20.0);
    matrix.ty = UMath::ClampToInt32((double(withEffects.top) - m_origin.y) * 20.0);
    m_bitmap->SetMatrix(item, &matrix);
}

void CTindleLarkspireImport::BeginGroup() {
    CTIHandle group = 0;
    m_shape->NewGroup(&group, m_container);
    // Later items go into the group until EndGroup pops it and brings back the container and frame
    // index from before.
    PushPosition(group, m_frameIndex);
}

void CTindleLarkspireImport::EndGroup() { PopPosition(); }

// Creates a library symbol and makes its first frame the current position. The caller fills it,
// calls EndSymbol, and then passes the returned handle to PlaceInstance.
CTIHandle CTindleLarkspireImport::BeginSymbol(int32_t masterKind, bool mask) {
    // The folder is looked up once per import and created if the library has none; later symbols
    // reuse the handle.
    if (m_folder == 0) {
        const CHostText folderName(LibraryString(kFolderStringId).Get());
        m_library->FindFolder(&m_folder, folderName.Get());
        if (m_folder == 0)
            m_library->NewFolder(&m_folder, folderName.Get(), 0);
    }
    // Movie clips map to 0, buttons to 1 and any other kind to 2.
    const int32_t hostKind = masterKind == kMovieClipKind ? 0 : masterKind == kButtonKind ? 1 : 2;
    CTIHandle symbol = 0;
    m_library->NewSymbol(&symbol, 0, hostKind, m_folder);
    CTIHandle layer = 0;
    m_layer->GetLayer(&layer, symbol, 0);
    if (mask) {
        const CTindleLayerProperties properties = {2, {0, 0, 0}};
        m_layer->SetLayerProperties(layer, &properties);
        // Kept for PushLayer, which ties masked layers to it.
        m_maskLayer = layer;
    }
    // A symbol's timeline starts at frame 0. The outer index goes into the outer stack entry
    // through PushPosition, and EndSymbol restores it from there.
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
            // The transform is asked for relative to the alias's start: in frame 7 with a start of
            // 5 it is the one for frame 2. Kind 0 counts from frame 0.
            const int32_t start = alias->GetKind() != 0 ? alias->GetStartFrame() : 0;
            CMatrix3x3 transform;
            alias->GetFrameTransform(transform, int32_t(int64_t(m_frameIndex) - start));
            if (transform.m02 == 0.0 && transform.m12 == 0.0) {
                matrix.a = m_math->ToFixed(float(transform.m00));
                matrix.b = m_math->ToFixed(float(transform.m01));
                matrix.c = m_math->ToFixed(float(transform.m10));
                matrix.d = m_math->ToFixed(float(transform.m11));
            }
            matrix.tx = UMath::ClampToInt32(transform.m20 * 20.0);
            matrix.ty = UMath::ClampToInt32(transform.m21 * 20.0);
        }
        m_itemInstance->SetMatrix(instance, &matrix);
    }
    // Rounds opacity * 100 / 255 without a division. 255 gives t = 25628, then (25628 + 100) >> 8
    // = 100; 128 gives 12928, then (12928 + 50) >> 8 = 50.
    const int32_t t = int32_t(opacity) * 100 + 128;
    // Only the fourth value varies: the first three stay at 100 and the last four at 0, so the
    // instance's colours are not altered.
    const int16_t values[8] = {100, 100, 100, int16_t((t + (t >> 8)) >> 8), 0, 0, 0, 0};
    m_itemInstance->SetColorTransform(instance, values);
}

void CTindleLarkspireImport::PushLayer(CTIHandle timeline, uint8_t placement, uint8_t masked) {
    CTIHandle layer = 0;
    m_layer->AddLayer(&layer, timeline, placement);
    // m_maskLayer is set by BeginSymbol when called with mask, so that call has to come first for
    // a masked layer.
    if (masked)
        m_layer->SetMaskLayer(m_maskLayer, layer);
    CTIHandle frame = 0;
    m_frame->GetFrame(&frame, layer, uint16_t(m_frameIndex));
    // Replaces the current entry instead of adding one, so however many layers are pushed inside a
    // symbol, a single EndSymbol still leaves it.
    ReplacePosition(frame);
}

void CTindleLarkspireImport::AddNamedLayerAtFrame(CTIHandle timeline, int32_t frameIndex) {
    // Index 0 selects the timeline's last host layer and adds one only if there is none. Both
    // names are null, so existing names stay.
    SelectLayerAndFrame(nullptr, 0, nullptr, frameIndex, timeline);
}
