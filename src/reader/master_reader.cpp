// Symbols: the body's master list with its master definitions, inline
// masters of element lists, and the names given to masters without one.

#include <limits>
#include <optional>

#include "document/master.h"
#include "document/export/export_options.h"
#include "document/export_options_holder.h"
#include "document/layer.h"
#include "document/look/effect_vector.h"
#include "framework/containers/dict.h"
#include "framework/containers/element_name.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// The tags for layer list, visibility, blend mode and opacity are also defined in
// layer_reader.cpp. Each file has its own constants in an unnamed namespace, so a changed tag has
// to be changed in both.
constexpr DbTag kMaster = MakeDbTag("MSTv");
constexpr DbTag kContent = MakeDbTag("GRPv");
constexpr DbTag kMasterName = MakeDbTag("MSNi");
constexpr DbTag kLinkName = MakeDbTag("LMNi");
constexpr DbTag kName = MakeDbTag("UNMs");
constexpr DbTag kKind = MakeDbTag("MSYi");
constexpr DbTag kVisible = MakeDbTag("VISb");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kEffectList = MakeDbTag("EFLv");
constexpr DbTag kOriginX = MakeDbTag("MOXf");
constexpr DbTag kOriginY = MakeDbTag("MOYf");
constexpr DbTag kLinkText = MakeDbTag("LFNs");
constexpr DbTag kTimeStamp = MakeDbTag("LUTs");
constexpr DbTag kFrameCount = MakeDbTag("FRCi");
constexpr DbTag kOnionBefore = MakeDbTag("OSBi");
constexpr DbTag kOnionAfter = MakeDbTag("OSAi");
constexpr DbTag kCanvasColor = MakeDbTag("BGCi");
constexpr DbTag kGrid = MakeDbTag("GRDv");
constexpr DbTag kGuides = MakeDbTag("GDSv");
constexpr DbTag kExportSettings = MakeDbTag("EXPv");
constexpr DbTag kBehaviors = MakeDbTag("BEVv");
constexpr DbTag kLayerList = MakeDbTag("LYLv");
constexpr DbTag kAutomaticSlice = MakeDbTag("ATSb");
constexpr DbTag kStoredFlag1 = MakeDbTag("IDSb");
constexpr DbTag kExclusive = MakeDbTag("DVLb");
constexpr DbTag kStoredFlag2 = MakeDbTag("IODb");
// The five texts of the description record, in its order.
constexpr DbTag kTextTags[CDbMasterInfo::kTextCount] = {MakeDbTag("INMs"), MakeDbTag("A2Ts"), MakeDbTag("ALTs"),
                                                        MakeDbTag("FILs"), MakeDbTag("MSGs")};

// The name a master without one is given.
constexpr uint32_t kMasterNameId = 11041;

}  // namespace

// Gives AddMaster and both master readers a reference they can use without a null test; a call
// made before there is a root ends in EInternalError.
CDbRootElem& CDbFileReader::CurrentRoot() {
    CDbRootElem* root = GetObjectStream().GetCurrentRoot();
    // Masters are read inside the body, which makes the root first.
    if (root == nullptr)
        throw EInternalError();
    return *root;
}

void CDbFileReader::AddMaster(TRkPtr<CDbMaster> master) {
    CDbRootElem& root = CurrentRoot();
    TRkPtr<IVector> masters = root.GetMasters();
    // The vector is made with the first master, so a root without masters keeps null here.
    // Appending after SetMasters relies on the root holding this same vector and not a copy.
    if (!masters) {
        masters = CDbObjectFactory::GetInstance().NewVector();
        root.SetMasters(masters);
    }
    masters->Append(std::move(master));
}

// Reads a master together with the values of the place where it is used. Visibility, blend mode,
// opacity and effects go back through the references and are not applied to the master, which is
// itself created visible. The master is not added to the root here, as this method does not call
// AddMaster.
TRkPtr<CDbMaster> CDbFileReader::ReadInlineMaster(bool& visible, uint8_t& blendMode, double& opacity,
                                                  TRkPtr<CDbEffectVector>& effects) {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kContent, kMasterName, 0};
    // The outputs are reset before any item is read, so values left in the caller's variables
    // cannot pass for values of this block.
    visible = true;
    blendMode = 0;
    opacity = 1.0;
    effects = nullptr;
    TRkPtr<CDbElement> content;
    uint32_t id = 0;
    FPoint origin = {0.0f, 0.0f};
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kContent: content = ReadGroup(true); break;
            case kMasterName: id = uint32_t(ReadInt(tag)); break;
            case kOriginX: origin.x = float(ReadFloat(tag)); break;
            case kOriginY: origin.y = float(ReadFloat(tag)); break;
            case kVisible: visible = ReadBool(tag); break;
            case kBlendMode: blendMode = uint8_t(ReadInt(tag)); break;
            // Thousandths become a fraction: 250 gives 0.25. It stays a double, as the conversion
            // to a byte belongs to the object factory.
            case kOpacity: opacity = ReadInt(tag) * 0.001; break;
            case kEffectList: effects = ReadEffect(); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    // No name is read for an inline master, so it gets the resource text made unique. If that text
    // were "Symbol", the first such master would be "Symbol", the next "Symbol 1" and then "Symbol
    // 2", in reading order.
    const TRkPtr<CRkString> name = m_masterNames.MakeUnique(URkResource::LoadString(nullptr, kMasterNameId));
    TRkPtr<CDbMaster> master = CDbObjectFactory::GetInstance().NewMaster(
        CurrentRoot(), GetUniqueName(id), CDbMaster::kPlainSymbol, origin, name, 1, nullptr, nullptr, GetUniqueName(0));
    // The block holds one group and no layer list, so the group's content goes in as a layer.
    // "GRPv" is required, so ReadGroup has run by this point.
    master->AddElementsAsLayer(content, 0);
    return master;
}

// Masters reach the root in the order of their blocks. Each is complete before it is appended, so
// one that throws while being read is not left in the list.
void CDbFileReader::ReadMasterList() {
    CDbBlockScope block(GetObjectStream());
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kMaster)
            AddMaster(ReadMaster());
        else
            ReadValue(tag, nullptr, 0);
    }
}

namespace {

// What a master definition holds besides its layers.
struct CDbMasterValues {
    uint32_t id = 0, linkId = 0;
    // The frame count starts at 1, which passes the range check in ReadMaster when the item is
    // missing.
    int32_t kind = 0, frameCount = 1, onionBefore = 0, onionAfter = 0;
    // All bits set, the same value the temporary root in ReadMaster is created with.
    int32_t canvasColor = int32_t(0xFFFFFFFF);
    // exportRead records that "EXPv" occurred. The options object alone cannot tell, because it
    // exists with its defaults either way.
    bool visible = true, exportRead = false;
    FPoint origin = {0.0f, 0.0f};
    TRkPtr<CRkString> name, linkText, timeStamp;
    TRkPtr<CRkString> texts[CDbMasterInfo::kTextCount];
    TRkPtr<IVector> layers, behaviors;
    CDbExportOptions options;
    // The four flag bytes, each set only when its item occurs.
    std::optional<bool> automaticSlice, storedFlag1, exclusive, storedFlag2;
};

// Starts from the flags the master already has and overwrites only those whose item was read. The
// optionals keep "read as false" apart from "not there": the first clears a flag, the second
// leaves it as it is.
void ApplyFlags(CDbMaster& master, const CDbMasterValues& values) {
    DbMasterFlags flags = master.GetFlags();
    if (values.automaticSlice)
        flags.automaticSlice = *values.automaticSlice ? 1 : 0;
    if (values.storedFlag1)
        flags.storedFlag1 = *values.storedFlag1 ? 1 : 0;
    if (values.exclusive)
        flags.exclusive = *values.exclusive ? 1 : 0;
    if (values.storedFlag2)
        flags.storedFlag2 = *values.storedFlag2 ? 1 : 0;
    master.SetFlags(flags);
}

}  // namespace

// Gathers the items into CDbMasterValues and creates the master after the loop, because NewMaster
// needs several values at once and the items may come in any order. When an item occurs twice, the
// later value replaces the earlier one.
TRkPtr<CDbMaster> CDbFileReader::ReadMaster() {
    CDbBlockScope block(GetObjectStream());
    // Grid and guides are read into a root of their own and copied over.
    const FRect unit = {0.0f, 0.0f, 1.0f, 1.0f};
    const DbResolution noResolution = {0.0f, 0};
    // The canvas of 1 by 1 and the empty resolution are only there to satisfy Create. If the grid
    // or guide item is missing, the defaults of this root are what the master receives.
    TRkPtr<CDbRootElem> holder = CDbRootElem::Create(&unit, &noResolution, nullptr, 0xFFFFFFFF);
    DbTag required[] = {kLayerList, kMasterName, 0};
    CDbMasterValues values;
    CDbSliceExportInfo slice;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kLayerList: values.layers = ReadLayerList(); break;
            case kMasterName: values.id = uint32_t(ReadInt(tag)); break;
            case kLinkName: values.linkId = uint32_t(ReadInt(tag)); break;
            case kName: values.name = ReadString(tag); break;
            case kKind: values.kind = ReadInt(tag); break;
            case kVisible: values.visible = ReadBool(tag); break;
            case kOriginX: values.origin.x = float(ReadFloat(tag)); break;
            case kOriginY: values.origin.y = float(ReadFloat(tag)); break;
            case kLinkText: values.linkText = ReadString(tag); break;
            case kTimeStamp: values.timeStamp = ReadString(tag); break;
            case kFrameCount: values.frameCount = ReadInt(tag); break;
            case kOnionBefore: values.onionBefore = ReadInt(tag); break;
            case kOnionAfter: values.onionAfter = ReadInt(tag); break;
            case kCanvasColor: values.canvasColor = ReadInt(tag); break;
            case kGrid: ReadGridSettings(*holder); break;
            case kGuides: SkipGuideBlock(*holder); break;
            case kExportSettings:
                ReadExportSettings(values.options, slice, nullptr);
                values.exportRead = true;
                break;
            case kBehaviors: values.behaviors = ReadBehaviors(); break;
            case kAutomaticSlice: values.automaticSlice = ReadBool(tag); break;
            case kStoredFlag1: values.storedFlag1 = ReadBool(tag); break;
            case kExclusive: values.exclusive = ReadBool(tag); break;
            case kStoredFlag2: values.storedFlag2 = ReadBool(tag); break;
            default: {
                // The position in kTextTags is also the position in the record: "ALTs" is found at
                // index 2, is kept in texts[2] and ends in info.texts[2]. Reaching kTextCount
                // means the tag is not one of the texts, and its value is passed over.
                int32_t text = 0;
                while (text < CDbMasterInfo::kTextCount && kTextTags[text] != tag)
                    ++text;
                if (text < CDbMasterInfo::kTextCount)
                    values.texts[text] = ReadString(tag);
                else
                    ReadValue(tag, nullptr, 0);
                break;
            }
        }
    }
    CheckRequiredTags(required);
    // The frame count sizes every layer of the master, as the body's does.
    if (values.frameCount < 1 || values.frameCount > CDbLayer::kMaxFrames)
        throw EDatabaseError();

    // A name that was read is kept unchanged even if another master already has it. It is only
    // entered as taken, so that names generated later avoid it.
    if (values.name)
        m_masterNames.Add(values.name);
    else
        values.name = m_masterNames.MakeUnique(URkResource::LoadString(nullptr, kMasterNameId));
    TRkPtr<CDbMaster> master = CDbObjectFactory::GetInstance().NewMaster(
        CurrentRoot(), GetUniqueName(values.id), values.kind, values.origin, values.name, values.visible ? 1 : 0,
        values.linkText, values.timeStamp, GetUniqueName(values.linkId));
    // The count is only raised here, never lowered. The charge covers the added frames of every
    // layer and comes before they are made: going from 1 frame to 5 with 2 layers charges 8. The
    // product is formed in 64 bits so that it cannot overflow an int32_t.
    if (values.frameCount > master->GetFrameCount()) {
        ChargeLayerFrames(int64_t(values.frameCount - master->GetFrameCount()) * master->GetLayerCount());
        master->SetFrameCount(values.frameCount);
    }
    master->SetOnionSkinRange(values.onionBefore, values.onionAfter);
    master->SetCanvasColor(CanvasColorOf(values.canvasColor));
    // Grid and guide settings are carried over by value through locals, since the root that
    // received them lives only until this method returns.
    FPoint gridOrigin, gridSpacing;
    uint32_t gridColor = 0;
    holder->GetGrid(&gridOrigin, &gridSpacing, &gridColor);
    master->SetGrid(gridOrigin, gridSpacing, gridColor);
    uint8_t guideFlag = 0;
    uint32_t guideWord = 0;
    holder->GetGuideSettings(&guideFlag, &guideWord);
    master->SetGuideSettings(guideFlag, guideWord);
    master->SetGuideList(1, holder->GetGuideList(1));
    master->SetGuideList(0, holder->GetGuideList(0));
    // The layers go in after the frame count is set. The vector is there even when layers are not
    // wanted, because ReadLayerList then returns an empty one.
    FinishRootElement(values.layers.Get(), master.Get());
    master->SetBehaviors(values.behaviors);

    CDbMasterInfo info;
    // Each slot gets a holder from its own Create call, all made from the same options. Without
    // "EXPv" the slots stay as the record's constructor left them.
    if (values.exportRead)
        for (TRkPtr<CDbExportOptionsHolder>& slot : info.exportSlots)
            slot = CDbExportOptionsHolder::Create(values.options, values.options.frameList.Get());
    for (int32_t i = 0; i < CDbMasterInfo::kTextCount; ++i)
        info.texts[i] = values.texts[i];
    // The record is a local, so the master must take what it needs from it during this call.
    master->SetExportSlots(&info);
    // Applied after the other setters, so a flag that was read has the last word over whatever
    // they may have left.
    ApplyFlags(*master, values);
    return master;
}
