// The top of the object stream: the passes, the document body "VEKv", its
// grid, guides and frame list, and the fix-up that puts read layers into a
// root.

#include <algorithm>

#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/path_attributes.h"
#include "document/render/renderer.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "raster/mask.h"
#include "raster/pixel_buffer.h"
#include "raster/rect_utils.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// Items of the document body. The last letter tells how the value is read: f with ReadFloat, i
// with ReadInt, s with ReadString, while v is a nested block with a reader of its own or skipped
// whole.
constexpr DbTag kBody = MakeDbTag("VEKv");
constexpr DbTag kWidth = MakeDbTag("WIDf");
constexpr DbTag kHeight = MakeDbTag("HITf");
constexpr DbTag kLeft = MakeDbTag("XLCf");
constexpr DbTag kTop = MakeDbTag("YLCf");
constexpr DbTag kResolution = MakeDbTag("RESf");
constexpr DbTag kResolutionUnit = MakeDbTag("RSUi");
constexpr DbTag kCanvasColor = MakeDbTag("BGCi");
constexpr DbTag kRootName = MakeDbTag("RQNi");
constexpr DbTag kFrameCount = MakeDbTag("FRCi");
constexpr DbTag kOnionBefore = MakeDbTag("OSBi");
constexpr DbTag kOnionAfter = MakeDbTag("OSAi");
constexpr DbTag kLayerList = MakeDbTag("LYLv");
constexpr DbTag kMasterList = MakeDbTag("MSLv");
constexpr DbTag kFrameList = MakeDbTag("FNLv");
constexpr DbTag kLoopCount = MakeDbTag("FLPi");
constexpr DbTag kExportSettings = MakeDbTag("EXPv");
constexpr DbTag kSecondExportSettings = MakeDbTag("EXSv");
constexpr DbTag kGrid = MakeDbTag("GRDv");
constexpr DbTag kGuides = MakeDbTag("GDSv");
constexpr DbTag kExportFolder = MakeDbTag("LXDs");
constexpr DbTag kExportFileName = MakeDbTag("LXFs");
constexpr DbTag kSelectiveJpegMask = MakeDbTag("MJPv");
constexpr DbTag kStoredMask = MakeDbTag("MSVv");
constexpr DbTag kPathDefaults = MakeDbTag("PATv");
constexpr DbTag kBrushLookList = MakeDbTag("PLLv");
constexpr DbTag kFillLookList = MakeDbTag("FLDv");
constexpr DbTag kGradientLookList = MakeDbTag("GLDv");
constexpr DbTag kUrlList = MakeDbTag("MNFv");

// Items of the grid block; ReadGridSettings lists all five as required.
constexpr DbTag kGridOriginX = MakeDbTag("GOXf");
constexpr DbTag kGridOriginY = MakeDbTag("GOYf");
constexpr DbTag kGridSpacingX = MakeDbTag("GSXf");
constexpr DbTag kGridSpacingY = MakeDbTag("GSYf");
constexpr DbTag kGridColor = MakeDbTag("GCLi");

constexpr DbTag kFrameRecord = MakeDbTag("FNMv");
constexpr DbTag kFrameName = MakeDbTag("OBNs");
constexpr DbTag kFrameDelay = MakeDbTag("FNDi");
constexpr DbTag kFrameDisposal = MakeDbTag("FNPi");
constexpr DbTag kFrameVisible = MakeDbTag("VISb");
constexpr DbTag kBehavior = MakeDbTag("BEHv");
constexpr DbTag kDocumentEffects = MakeDbTag("EFDv");

// The loop count's "not given" value.
constexpr int32_t kLoopUnset = -2;

}  // namespace

uint32_t CDbFileReader::CanvasColorOf(int32_t stored) noexcept {
    const auto colour = uint32_t(stored);
    // Zero alpha makes the stored colour bits irrelevant, and they are normalised to transparent
    // white: 0x00123456 becomes 0x00FFFFFF, while 0x80123456 is kept.
    return (colour & 0xFF000000u) == 0 ? 0x00FFFFFFu : colour;
}

void CDbFileReader::ChargeLayerFrames(int64_t frames) {
    // Callers pass differences that may be 0 or negative; without this test a negative one would
    // turn into a huge unsigned charge.
    if (frames > 0)
        m_frameBudget.Charge(uint64_t(frames));
}

TRkPtr<CDbDatabase> CDbFileReader::ReadRoot(TRkPtr<CRkDict> metadata) {
    // Tags are read from the top of the stream, wherever an earlier pass stopped.
    RewindObjectStream();
    TRkPtr<CDbDatabase> database;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kBody)
            database = ReadDocumentBody(metadata);
        else
            ReadValue(tag, nullptr, 0);
    }
    // A stream without a body block has nothing to return and counts as a damaged file.
    if (!database)
        throw EDatabaseError();
    return database;
}

void CDbFileReader::ReadGridSettings(CDbRootElem& root) {
    CDbBlockScope block(GetObjectStream());
    // The list of tags still to be seen, ended by 0. CheckOffTag is told of each tag in the loop
    // and CheckRequiredTags looks at the list afterwards.
    DbTag required[] = {kGridOriginX, kGridOriginY, kGridSpacingX, kGridSpacingY, kGridColor, 0};
    FPoint origin = {0.0f, 0.0f}, spacing = {0.0f, 0.0f};
    uint32_t colour = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kGridOriginX: origin.x = float(ReadFloat(tag)); break;
            case kGridOriginY: origin.y = float(ReadFloat(tag)); break;
            case kGridSpacingX: spacing.x = float(ReadFloat(tag)); break;
            case kGridSpacingY: spacing.y = float(ReadFloat(tag)); break;
            case kGridColor: colour = uint32_t(ReadInt(tag)); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    // The values are gathered first and set together after the check, so the root does not receive
    // a half-read grid.
    root.SetGrid(origin, spacing, colour);
}

void CDbFileReader::SkipGuideBlock(CDbRootElem& root) {
    // The block is consumed without being interpreted, which leaves the stream at the next item of
    // the body.
    ReadValue(kGuides, nullptr, 0);
    root.SetGuideSettings(0, 0);
}

TRkPtr<CDbFrameInfo> CDbFileReader::ReadFrameInfo() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<CRkString> name;
    // No item is required here: a record without tags gives an unnamed, included frame with delay
    // and disposal 0.
    int32_t delay = 0, disposal = 0;
    bool included = true;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        switch (tag) {
            case kFrameName: name = ReadString(tag); break;
            case kFrameDelay: delay = ReadInt(tag); break;
            case kFrameDisposal: disposal = ReadInt(tag); break;
            case kFrameVisible: included = ReadBool(tag); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    return CDbFrameInfo::Create(disposal, delay, included ? 1 : 0, std::move(name), 0);
}

TRkPtr<IVector> CDbFileReader::ReadFrameList() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<IVector> frames = CDbObjectFactory::GetInstance().NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kFrameRecord)
            frames->Append(ReadFrameInfo());
        else
            ReadValue(tag, nullptr, 0);
    }
    // A list without frames is returned as null, the same as no list, so ChooseExportOptions does
    // not replace a record's own frame list with an empty one.
    return frames->GetCount() == 0 ? nullptr : frames;
}

TRkPtr<IVector> CDbFileReader::ReadBehaviors() {
    CDbBlockScope block(GetObjectStream());
    // Behaviours are not kept: every item, "BEHv" included, is skipped.
    for (DbTag tag; (tag = ReadTag()) != 0;)
        ReadValue(tag, nullptr, 0);
    // Callers get an empty vector here, not null as ReadFrameList gives for an empty list.
    return CDbObjectFactory::GetInstance().NewVector();
}

namespace {

// What the body reads before it builds the database.
struct CDbBodyValues {
    // Kept as doubles until the whole block is read: the four values arrive as separate items, and
    // right and bottom need both an origin and a size.
    double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
    CDbPathAttributes pathDefaults;
    int32_t onionBefore = 0, onionAfter = 0;
    int32_t loopCount = kLoopUnset;
    // Stays null when the body has no layer list, which FinishRootElement accepts.
    TRkPtr<IVector> layers;
    TRkPtr<IVector> frameList;
    TRkPtr<CDbMask> selectiveJpegMask;
    TRkPtr<CDbMask> storedMask;
    TRkPtr<CRkString> exportFolder;
    TRkPtr<CRkString> exportFileName;
    CDbExportOptions firstOptions;
    CDbExportOptions secondOptions;
    // Tells a second settings block that was read from one that is still at its defaults.
    bool secondRead = false;
    // One slice record and one matte serve both export blocks, so each block is read into the same
    // two objects.
    CDbSliceExportInfo slice;
    CDbExportMatte matte;
};

// The record installed in export slot 0: the second when it was read, with
// the body's frame list and loop count over its own; else the first, which
// takes them only where it has none.
const CDbExportOptions& ChooseExportOptions(CDbBodyValues& body) {
    // The choice is a reference into body and is changed in place, so the result is valid only as
    // long as body is.
    CDbExportOptions& chosen = body.secondRead ? body.secondOptions : body.firstOptions;
    // The second record takes the body's list whenever there is one; the first keeps a list of its
    // own.
    if (body.frameList && (body.secondRead || !chosen.frameList))
        chosen.frameList = body.frameList;
    // A given count, -1 or above, replaces that of either record: a body value of 3 over a first
    // record's 5 gives 3.
    if (body.loopCount > kLoopUnset)
        chosen.loopCount = body.loopCount;
    return chosen;
}

}  // namespace

// Reads the body in two stages. The tag loop puts simple values straight into the root and gathers
// in body whatever depends on other items; after the required tags are checked, the canvas, masks
// and layers go into the root, and the database is built around it.
TRkPtr<CDbDatabase> CDbFileReader::ReadDocumentBody(TRkPtr<CRkDict> metadata) {
    CDbObjectStream& stream = GetObjectStream();
    CDbBlockScope block(stream);
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    const FRect noCanvas = {0.0f, 0.0f, 0.0f, 0.0f};
    // The empty canvas and zero resolution are placeholders: nested readers need a root before the
    // tags with the real values have been met.
    TRkPtr<CDbRootElem> root = factory.NewRootElem(noCanvas, DbResolution{0.0f, 0}, 0x00FFFFFF, std::move(metadata));
    // Must come before the loop, since readers such as ReadBrushLook fetch the current root from
    // the stream to share what they read.
    stream.SetCurrentRoot(root);
    m_masterNames.Reset();
    // Left and top are not in the list: a body without them has its origin at 0, 0.
    DbTag required[] = {kWidth, kHeight, kResolution, kResolutionUnit, kCanvasColor, 0};
    CDbBodyValues body;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kWidth: body.width = ReadFloat(tag); break;
            case kHeight: body.height = ReadFloat(tag); break;
            case kLeft: body.left = ReadFloat(tag); break;
            case kTop: body.top = ReadFloat(tag); break;
            // Value and unit are separate items in either order, so each case writes its own half
            // and carries the other over from the root.
            case kResolution: root->SetResolution({float(ReadFloat(tag)), root->GetResolution().units}); break;
            case kResolutionUnit:
                root->SetResolution({root->GetResolution().value, uint32_t(ReadInt(tag))});
                break;
            case kCanvasColor: root->SetCanvasColor(CanvasColorOf(ReadInt(tag))); break;
            case kRootName: root->SetUniqueName(GetUniqueName(uint32_t(ReadInt(tag)))); break;
            case kFrameCount: {
                const int32_t frames = ReadInt(tag);
                // The range is checked before the count is charged or set, so an absurd value
                // cannot reach either.
                if (frames < 1 || frames > CDbLayer::kMaxFrames)
                    throw EDatabaseError();
                // Multiplied in 64 bits. This covers the layers the root holds at this point: 100
                // frames on 3 layers charge 300. Layers from the file are charged in
                // FinishRootElement.
                ChargeLayerFrames(int64_t(frames) * root->GetLayerCount());
                root->SetFrameCount(frames);
                break;
            }
            case kOnionBefore: body.onionBefore = ReadInt(tag); break;
            case kOnionAfter: body.onionAfter = ReadInt(tag); break;
            // Held back until the loop ends, because the frame count that the layers are stretched
            // to may follow the list.
            case kLayerList: body.layers = ReadLayerList(); break;
            case kMasterList: ReadMasterList(); break;
            case kFrameList: body.frameList = ReadFrameList(); break;
            case kLoopCount: body.loopCount = ReadInt(tag); break;
            case kExportSettings: ReadExportSettings(body.firstOptions, body.slice, &body.matte); break;
            case kSecondExportSettings:
                ReadExportSettings(body.secondOptions, body.slice, &body.matte);
                body.secondRead = true;
                break;
            case kGrid: ReadGridSettings(*root); break;
            case kGuides: SkipGuideBlock(*root); break;
            case kExportFolder: body.exportFolder = ReadString(tag); break;
            case kExportFileName: body.exportFileName = ReadString(tag); break;
            case kSelectiveJpegMask: body.selectiveJpegMask = ReadDocumentMask(); break;
            case kStoredMask: body.storedMask = ReadDocumentMask(); break;
            case kPathDefaults:
                // The block is parsed only if the stream's options ask for it; otherwise it is
                // still consumed and the defaults stay as constructed.
                if ((stream.GetOptionFlags() & kReadPathAttributes) != 0)
                    ReadPathAttributes(body.pathDefaults);
                else
                    ReadValue(tag, nullptr, 0);
                break;
            case kBrushLookList: ReadBrushLookList(tag); break;
            case kFillLookList: ReadFillLookList(tag); break;
            case kGradientLookList: ReadGradientLookList(tag); break;
            case kDocumentEffects: ReadDocumentEffectList(tag); break;
            case kUrlList: {
                // A local copy is edited and written back. Both library fields are cleared first,
                // so the list starts without a library left by an earlier one.
                DbReaderValues record = root->GetReaderValues();
                record.urlLibraryObject = nullptr;
                record.urlLibraryName = nullptr;
                ReadUrlList(record);
                root->SetReaderValues(record);
                break;
            }
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);

    // Added in double and narrowed once; adding two floats would round the origin and the size
    // before the sum.
    const auto right = float(body.left + body.width);
    const auto bottom = float(body.top + body.height);
    root->SetSelectiveJpegMask(body.selectiveJpegMask);
    root->SetStoredMask(body.storedMask);
    root->SetCanvasRect(FRect{float(body.left), float(body.top), right, bottom});
    root->SetExportFolder(body.exportFolder);
    root->SetExportFileName(body.exportFileName);
    // Needs the final frame count in the root, which holds now that the loop is done.
    FinishRootElement(body.layers.Get(), root.Get());
    root->SetOnionSkinRange(body.onionBefore, body.onionAfter);

    // Charged before the database is created, so a canvas whose size is refused ends the read
    // first.
    ChargeCanvas(FRect{float(body.left), float(body.top), right, bottom});
    TRkPtr<CDbDatabase> database = factory.NewDatabase(root);
    // Only the looks, textures, geometry, flag and placement of the stored
    // defaults count; the colours stay unset.
    database->ApplyToPathAttributes(&body.pathDefaults, CDbDatabase::kReaderAttributeMask);
    database->SetExportOptions(&ChooseExportOptions(body), 0);
    database->SetSliceExportInfo(&body.slice);
    database->SetExportMatte(&body.matte);
    // Comes last, when the layers are in the root and the database around them exists.
    ResolveInstances(*database);
    return database;
}

void CDbFileReader::ChargeCanvas(const FRect& canvas) {
    IRect pixels;
    // A canvas that yields no pixel rectangle charges nothing and is not an error.
    if (!CDrawContext::ImageRect(canvas, pixels))
        return;
    // A new image is all solid tiles: only its tile records take memory.
    const uint64_t bytes = CPixelBufferImp::GridBytes(URect::Width(pixels), URect::Height(pixels));
    if (bytes == UINT64_MAX)
        throw EDatabaseError();
    m_pixelBudget.Charge(bytes);
}

// Merges a web layer from the file into the root's own one instead of inserting it. Only the first
// cel of each takes part; if either layer has no cel, the elements are left alone and just the
// visibility and expanded state are carried over.
void CDbFileReader::AdoptWebLayer(CDbLayer& read, CDbRootElem& root, bool first) {
    TRkPtr<CDbLayer> web = root.GetLayerAt(root.GetWebLayerIndex());
    TRkPtr<CDbCel> source = read.GetCelCount() > 0 ? read.GetCel(0) : nullptr;
    TRkPtr<CDbCel> target = web->GetCelCount() > 0 ? web->GetCel(0) : nullptr;
    if (source && target && first) {
        target->AdoptElements(*source);
    } else if (source && target) {
        // A later web layer lies above the earlier ones: its elements go on
        // top instead of replacing theirs.
        TRkPtr<IVector> elements = source->GetChildren()->Copy();
        // The copy leaves the read cel's list unchanged. With c in the later layer and a, b
        // already in the target, the new order is c, a, b: the front of the list is the top.
        elements->AppendVector(target->GetChildren().Get(), false);
        target->SetChildren(elements);
    }
    // Outside the branches above, so it runs for every web layer read, and the state of the last
    // one stands. A visibility state of 0 means shown; any other value hides the layer in all
    // frames.
    web->SetVisibleInAllFrames(read.GetVisibilityState() == 0 ? 1 : 0);
    web->SetExpanded(read.IsExpanded() ? 1 : 0);
}

// Moves the read layers into the root. An empty or missing list returns early and leaves the
// root's initial layers as they are.
void CDbFileReader::FinishRootElement(const IVector* layers, CDbRootElem* root) {
    if (layers == nullptr || root == nullptr || layers->GetCount() == 0)
        return;
    const int32_t frames = root->GetFrameCount();
    // Fetched before the loop, as inserting layers shifts the indices. It is removed when the
    // first normal layer arrives, so a file with just web layers keeps it.
    TRkPtr<CDbLayer> defaultLayer = root->GetLayerCount() > 0 ? root->GetLayerAt(0) : nullptr;
    bool defaultRemoved = false, webAdopted = false;
    for (int32_t i = 0, n = layers->GetCount(); i < n; ++i) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers->GetAt(i));
        if (!layer)
            continue;
        // A layer shorter than the document is stretched to its length: 1 frame in a document of
        // 10 charges 9 more. Layers with a cel per frame are left at their own length.
        if (!layer->IsCelPerFrame() && layer->GetFrameCount() < frames) {
            // Read before the frame count changes, then applied to all frames, so the added frames
            // look like the first one.
            const bool visible = layer->IsVisibleInFrame(0);
            ChargeLayerFrames(frames - layer->GetFrameCount());
            layer->SetFrameCount(frames);
            layer->SetVisibleInAllFrames(visible ? 1 : 0);
        }
        if (layer->GetKind() == CDbLayer::kWebLayer) {
            AdoptWebLayer(*layer, *root, !webAdopted);
            webAdopted = true;
        } else if (layer->GetKind() == CDbLayer::kNormalLayer) {
            if (!defaultRemoved && defaultLayer) {
                root->RemoveLayer(defaultLayer.Get());
                defaultRemoved = true;
            }
            // A stretched layer has a difference of 0 here and is not charged twice. This counts
            // for layers with a cel per frame: 4 frames in a document of 10 charge 6.
            ChargeLayerFrames(std::max(frames - layer->GetFrameCount(), 0));
            // Below the root's own web layer, in the order read.
            int32_t index = root->GetLayerCount();
            // Each layer goes in at the index of the first web layer and pushes it up by one, so A
            // and then B before web layer W give A, B, W. Without a web layer the index stays at
            // the count and the layer is appended.
            for (int32_t at = 0; at < root->GetLayerCount(); ++at)
                if (TRkPtr<CDbLayer> held = root->GetLayerAt(at); held && held->GetKind() == CDbLayer::kWebLayer) {
                    index = at;
                    break;
                }
            root->InsertLayer(layer, index);
        } else {
            // Any other layer kind has no place in a root, and the whole read fails, even if
            // earlier layers were already inserted.
            throw EDatabaseError();
        }
    }
}
