// Symbol instances, hotspots and slices: their blocks, the document's
// hotspot list, the binding of instances to their masters once everything
// is read, and fresh names for slices that share one.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/alias.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/hotspot.h"
#include "document/look/effect_vector.h"
#include "document/master.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "document/slice.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour.h"
#include "platform/wide_format.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// Shared by two blocks: in an instance it holds the id of the master, in a hotspot block the
// slice's own id.
constexpr DbTag kMasterName = MakeDbTag("MSNi");
constexpr DbTag kLinkName = MakeDbTag("ALNi");
constexpr DbTag kMatrix = MakeDbTag("MTXv");
constexpr DbTag kVarXform = MakeDbTag("XFMi");
constexpr DbTag kVisible = MakeDbTag("VISb");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kName = MakeDbTag("OBNs");
constexpr DbTag kDictionary = MakeDbTag("DTAv");
constexpr DbTag kBehaviors = MakeDbTag("BEVv");
constexpr DbTag kCount = MakeDbTag("ANNi");
constexpr DbTag kOffsetX = MakeDbTag("ANXf");
constexpr DbTag kOffsetY = MakeDbTag("ANYf");
constexpr DbTag kRotation = MakeDbTag("ANRi");
constexpr DbTag kScale = MakeDbTag("ASCf");
constexpr DbTag kStartOpacity = MakeDbTag("ASOi");
constexpr DbTag kEndOpacity = MakeDbTag("AEOi");
constexpr DbTag kExclusive = MakeDbTag("DVLb");
// The instance's five string attributes, in the order it takes them.
constexpr DbTag kAliasTexts[5] = {MakeDbTag("BUTs"), MakeDbTag("INMs"), MakeDbTag("A2Ts"), MakeDbTag("ALTs"),
                                  MakeDbTag("FILs")};

constexpr DbTag kLeft = MakeDbTag("LFTf");
constexpr DbTag kTop = MakeDbTag("TOPf");
constexpr DbTag kRight = MakeDbTag("RITf");
constexpr DbTag kBottom = MakeDbTag("BOTf");
constexpr DbTag kShape = MakeDbTag("URSi");
constexpr DbTag kBezierPolygon = MakeDbTag("PBPv");
constexpr DbTag kSampledPolygon = MakeDbTag("PPLv");
constexpr DbTag kOutlineColor = MakeDbTag("FCLi");
// These spellings, and FILs below, also stand in kAliasTexts. ReadAlias and ReadUrl each match
// them only within their own block, so the two uses do not meet.
constexpr DbTag kLink1 = MakeDbTag("INMs");
constexpr DbTag kLink2 = MakeDbTag("A2Ts");
constexpr DbTag kLink3 = MakeDbTag("ALTs");
constexpr DbTag kStoredName = MakeDbTag("UNMs");
constexpr DbTag kSliceKind = MakeDbTag("TSLi");
constexpr DbTag kText1 = MakeDbTag("FILs");
constexpr DbTag kText2 = MakeDbTag("HTMs");
constexpr DbTag kText3 = MakeDbTag("TDTs");
constexpr DbTag kRole = MakeDbTag("ROLi");
constexpr DbTag kExportSettings = MakeDbTag("EXPv");
constexpr DbTag kStartMark = MakeDbTag("ANSi");
constexpr DbTag kEndMark = MakeDbTag("ANEi");

constexpr DbTag kListName = MakeDbTag("MNDs");
constexpr DbTag kListWord = MakeDbTag("MNTi");
constexpr DbTag kHotspot = MakeDbTag("URLv");

// The slice kind whose file name moves to the second text when the block
// marks its start or end and has no second text of its own.
constexpr int32_t kMarkedKind = 3;

// What an instance block holds.
struct CDbAliasValues {
    // The initial values here are what an instance gets when its block leaves the tag out; only
    // the master id and the matrix are required.
    uint32_t masterId = 0;
    TRkPtr<CUniqueName> linkName;
    CMatrix3x3 transform;
    int32_t varXformMode = 1;
    bool visible = true;
    int32_t blendMode = 0;
    // Opacities are kept in thousandths as stored, so 1000 becomes 1.0 when the instance is built.
    int32_t opacity = 1000;
    TRkPtr<CRkString> name;
    TRkPtr<CRkDict> dictionary;
    TRkPtr<CDbEffectVector> effects;
    TRkPtr<IVector> behaviors;
    int32_t count = 5;
    FPoint offset = {0.0f, 0.0f};
    int32_t rotation = 0;
    double scale = 100.0;
    int32_t startOpacity = 1000;
    int32_t endOpacity = 1000;
    TRkPtr<CRkString> texts[5];
    bool exclusive = false;
    // Tells a stored false from a missing tag, which the flag alone cannot do.
    bool exclusiveSet = false;
};

// What a hotspot block holds.
struct CDbUrlValues {
    FRect rect = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t shape = CDbURL::kRectangle;
    TRkPtr<CContour> bezierPolygon;
    TRkPtr<CContour> sampledPolygon;
    uint32_t outlineColor = 0xFF000000;
    TRkPtr<CRkString> link1, link2, link3;
    TRkPtr<IVector> behaviors;
    TRkPtr<CRkString> name;
    TRkPtr<CRkDict> dictionary;
    uint32_t uniqueId = 0;
    int32_t sliceKind = 0;
    TRkPtr<CRkString> text1, text2, text3;
    CDbExportOptions exportOptions;
    // Without this the default export options could not be told from ones the block really held.
    bool exportRead = false;
    // Set by any tag that only a slice carries; it alone decides which kind of object ReadUrl
    // builds.
    bool slice = false;
    bool marked = false;
};

}  // namespace

// Collects the whole block before building anything, because the tags may come in any order and
// the factory wants most values at once. The result carries only the name of its master;
// ResolveInstances finds the master itself later, when all masters can be looked up.
TRkPtr<CDbAlias> CDbFileReader::ReadAlias() {
    CDbObjectStream& stream = GetObjectStream();
    CDbBlockScope block(stream);
    DbTag required[] = {kMasterName, kMatrix, 0};
    CDbAliasValues values;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kMasterName: values.masterId = uint32_t(ReadInt(tag)); break;
            case kLinkName: values.linkName = GetUniqueName(uint32_t(ReadInt(tag))); break;
            case kMatrix: ReadMatrix(values.transform); break;
            case kVarXform: values.varXformMode = ReadInt(tag); break;
            case kVisible: values.visible = ReadBool(tag); break;
            case kBlendMode: values.blendMode = ReadInt(tag); break;
            case kOpacity: values.opacity = ReadInt(tag); break;
            case kName: values.name = ReadString(tag); break;
            case kDictionary: values.dictionary = ReadDictionary(); break;
            case kBehaviors: values.behaviors = ReadBehaviors(); break;
            case kCount: values.count = ReadInt(tag); break;
            case kOffsetX: values.offset.x = ReadCoordinate(tag); break;
            case kOffsetY: values.offset.y = ReadCoordinate(tag); break;
            case kRotation: values.rotation = ReadInt(tag); break;
            case kScale: values.scale = ReadFloat(tag); break;
            case kStartOpacity: values.startOpacity = ReadInt(tag); break;
            case kEndOpacity: values.endOpacity = ReadInt(tag); break;
            case kExclusive:
                values.exclusive = ReadBool(tag);
                values.exclusiveSet = true;
                break;
            default: {
                int32_t text = 0;
                // The index found in kAliasTexts is also the slot in texts: ALTs stops at 3 and
                // later goes to SetThirdText. Reaching 5 means the tag is none of the five, and
                // the branches below take it.
                while (text < 5 && kAliasTexts[text] != tag)
                    ++text;
                if (text < 5)
                    values.texts[text] = ReadString(tag);
                else if (tag == MakeDbTag("EFLv"))
                    values.effects = ReadEffect();
                else
                    ReadValue(tag, nullptr, 0);
                break;
            }
        }
    }
    CheckRequiredTags(required);

    // The master is named by the stored id itself: masters keep their ids,
    // only the instance's own link name is made fresh for this document.
    TRkPtr<CUniqueName> masterName = GetUniqueName(values.masterId);
    TRkPtr<CUniqueName> linkName = UUniqueName::RemapThroughDict(stream.GetRemapDictionary(), values.linkName);
    TRkPtr<CDbAlias> alias = CDbObjectFactory::GetInstance().NewAlias(
        values.visible, uint8_t(values.blendMode), values.opacity * 0.001, values.effects, values.transform,
        values.varXformMode, std::move(masterName), std::move(linkName));
    alias->SetName(values.name);
    // An instance without a stored dictionary gets an empty one, so the setter is never handed
    // null.
    alias->SetDictionary(values.dictionary ? values.dictionary : CRkDict::Create());
    // Counts below 2, negative ones included, become 1, while a missing tag keeps the default of
    // 5. The two opacities go from thousandths to a fraction and then to a byte, so 1000 is passed
    // on as 1.0.
    alias->SetInstanceSettings(values.count < 2 ? 1 : values.count, &values.offset, values.rotation, values.scale,
                               CDbObjectFactory::OpacityToByte(values.startOpacity * 0.001),
                               CDbObjectFactory::OpacityToByte(values.endOpacity * 0.001));
    alias->SetBehaviors(values.behaviors);
    alias->SetButtonText(values.texts[0]);
    alias->SetFirstText(values.texts[1]);
    alias->SetSecondText(values.texts[2]);
    alias->SetThirdText(values.texts[3]);
    alias->SetSliceFileName(values.texts[4]);
    // The first argument says whether the tag was there, the second what it held: a missing tag
    // gives 0, 0 and a stored false gives 1, 0.
    alias->SetExclusiveFlag(values.exclusiveSet ? 1 : 0, values.exclusive ? 1 : 0);
    return alias;
}

// Reads one block layout into two kinds of object. Nothing in the block states the kind outright:
// the presence of a slice tag makes it a slice, and without one it becomes a plain hotspot and its
// stored id goes unused. All four edges are required in both cases.
TRkPtr<CDbURL> CDbFileReader::ReadUrl() {
    CDbObjectStream& stream = GetObjectStream();
    CDbBlockScope block(stream);
    DbTag required[] = {kLeft, kTop, kRight, kBottom, 0};
    CDbUrlValues values;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kLeft: values.rect.left = ReadCoordinate(tag); break;
            case kTop: values.rect.top = ReadCoordinate(tag); break;
            case kRight: values.rect.right = ReadCoordinate(tag); break;
            case kBottom: values.rect.bottom = ReadCoordinate(tag); break;
            case kShape: values.shape = ReadInt(tag); break;
            case kBezierPolygon: values.bezierPolygon = ReadStrokePathPoint(); break;
            case kSampledPolygon: values.sampledPolygon = ReadPathPoint(); break;
            case kOutlineColor: values.outlineColor = uint32_t(ReadInt(tag)); break;
            case kLink1: values.link1 = ReadString(tag); break;
            case kLink2: values.link2 = ReadString(tag); break;
            case kLink3: values.link3 = ReadString(tag); break;
            case kBehaviors: values.behaviors = ReadBehaviors(); break;
            case kName: values.name = ReadString(tag); break;
            case kDictionary: values.dictionary = ReadDictionary(); break;
            case kMasterName: values.uniqueId = uint32_t(ReadInt(tag)); break;
            case kSliceKind:
                values.sliceKind = ReadInt(tag);
                values.slice = true;
                break;
            case kText1:
                values.text1 = ReadString(tag);
                values.slice = true;
                break;
            case kText2:
                values.text2 = ReadString(tag);
                values.slice = true;
                break;
            case kText3:
                values.text3 = ReadString(tag);
                values.slice = true;
                break;
            case kRole:
                // The value is read to get past it and then dropped; the tag's presence still
                // makes the block a slice.
                ReadInt(tag);
                values.slice = true;
                break;
            case kExportSettings: {
                // Fresh records for each block: a later one replaces all of
                // an earlier one. The slice's own export record is not kept.
                CDbExportOptions options;
                CDbSliceExportInfo sliceInfo;
                ReadExportSettings(options, sliceInfo, nullptr);
                values.exportOptions = std::move(options);
                values.exportRead = true;
                values.slice = true;
                break;
            }
            // Only the presence of a mark counts, not its value. A mark does not set slice, so a
            // block with marks but no slice tag still becomes a plain hotspot.
            case kStartMark:
            case kEndMark:
                ReadValue(tag, nullptr, 0);
                values.marked = true;
                break;
            // "UNMs" is discarded.
            case kStoredName:
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);

    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    // The Bezier outline wins over the sampled one whatever their order in the block, and with
    // neither this is null. The pointer is borrowed: values owns the contour and must outlive the
    // factory calls below.
    const CContour* polygon = values.bezierPolygon ? values.bezierPolygon.Get() : values.sampledPolygon.Get();
    TRkPtr<CDbURL> hotspot;
    if (!values.slice) {
        // Both factory calls pass link3 ahead of link2, so the A2Ts string comes last of the
        // three. The parameters are alike in type, so the compiler would not notice a swap.
        hotspot = factory.NewUrl(values.rect, values.link1, values.link3, values.link2, polygon, values.behaviors,
                                 values.outlineColor, values.shape);
    } else {
        CDbObjectFactory::CSliceValues slice;
        slice.text1 = values.text1;
        slice.text2 = values.text2;
        // With kind 3, a mark, a FILs string and no HTMs, the FILs string becomes text2 and text1
        // is cleared. If HTMs was present, both strings stay where they were read.
        if (values.sliceKind == kMarkedKind && values.marked && !values.text2) {
            slice.text2 = values.text1;
            slice.text1 = nullptr;
        }
        slice.text3 = values.text3 ? values.text3 : CRkString::GetEmpty();
        slice.intValue = values.sliceKind;
        // Ids 0 and 0xFFFFFFFF pass the remap as they are; slices that share
        // them are told apart once the document is read.
        slice.uniqueName = values.uniqueId != 0 ? UUniqueName::RemapThroughDict(stream.GetRemapDictionary(),
                                                                               GetUniqueName(values.uniqueId))
                                                : NewUniqueName();
        // Points into values, which lives until this method returns; null tells the factory that
        // the block held no export settings.
        slice.exportOptions = values.exportRead ? &values.exportOptions : nullptr;
        hotspot = factory.NewSliceUrl(values.rect, values.link1, values.link3, values.link2, polygon,
                                      values.behaviors, values.outlineColor, values.shape, slice);
    }
    // The name is set only when the block had one; otherwise the hotspot keeps whatever name the
    // factory gave it.
    if (values.name)
        hotspot->SetName(values.name);
    hotspot->SetDictionary(values.dictionary ? values.dictionary : CRkDict::Create());
    return hotspot;
}

// Only the list's name reaches the record. The hotspots and the MNTi number are read to move
// through the block, and their results are dropped.
void CDbFileReader::ReadUrlList(DbReaderValues& record) {
    CDbBlockScope block(GetObjectStream());
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kListName)
            record.urlLibraryName = ReadString(tag);
        else if (tag == kListWord)
            ReadInt(tag);
        else if (tag == kHotspot)
            // Read whole, so that a malformed one fails the read as anywhere.
            ReadUrl();
        else
            ReadValue(tag, nullptr, 0);
    }
}

namespace {

// The distinct instances one walk of a root meets, in the order met.
struct CInstanceWalk {
    // These references keep every collected instance alive, so the bare addresses in seen stay
    // valid and cannot be reused by another object during the walk.
    std::vector<TRkPtr<CDbAlias>> instances;
    std::unordered_set<const CDbAlias*> seen;
};

// Visitor for ForEachElement; context is the CInstanceWalk. It hands back the element it was
// given, so the walk replaces nothing. The null test comes before the insert, so elements of other
// types never enter seen, and an instance met twice is stored once.
TRkPtr<CDbElement> CollectInstance(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    auto& walk = *static_cast<CInstanceWalk*>(context);
    if (TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(element); instance && walk.seen.insert(instance.Get()).second)
        walk.instances.push_back(std::move(instance));
    return element;
}

// Takes a master as readily as the document's root, which lets ResolveInstances collect from both
// in the same way.
std::vector<TRkPtr<CDbAlias>> InstancesOf(CDbRootElem& root) {
    CInstanceWalk walk;
    root.ForEachElement(CollectInstance, &walk, false);
    // The move is needed because a member of a local object is not moved on return by itself;
    // without it the whole vector would be copied.
    return std::move(walk.instances);
}

using CMasterMap = std::unordered_map<const CUniqueName*, TRkPtr<CDbMaster>>;

// Names are matched by address, not by id or text, so both sides must hold the same CUniqueName
// object. A name not in the map gives null.
TRkPtr<CDbMaster> MasterNamed(const CMasterMap& masters, const CUniqueName* name) {
    const auto found = masters.find(name);
    return found == masters.end() ? nullptr : found->second;
}

}  // namespace

// Works in four steps: index the masters by name, order them so that used ones come first, check
// the limit, then bind. Nothing is bound before the limit check, so a document over the limit
// fails with its instances untouched. A missing root or master list leaves the early steps with
// nothing to do.
void CDbFileReader::ResolveInstances(CDbDatabase& document) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    const TRkPtr<IVector> list = root ? root->GetMasters() : nullptr;
    const int32_t masterCount = list ? list->GetCount() : 0;
    // The first master listed under a name is the one its instances find.
    CMasterMap masters;
    std::vector<TRkPtr<CDbMaster>> listed;
    std::unordered_set<const CDbMaster*> distinct;
    for (int32_t i = 0; i < masterCount; ++i) {
        TRkPtr<CDbMaster> master = RkCast<CDbMaster>(list->GetAt(i));
        // Skips entries that are not masters and repeats of the same object. Two different masters
        // under one name both pass, so the second is still walked and its instances bound, though
        // lookups by name find only the first.
        if (!master || !distinct.insert(master.Get()).second)
            continue;
        // A master with id 0 stays out of the map but is still listed below, because the instances
        // it holds need binding too.
        if (CUniqueName::GetId(master->GetUniqueName().Get()) != 0)
            masters.emplace(master->GetUniqueName().Get(), master);
        // The move must come last, since the map entry above copies the same pointer.
        listed.push_back(std::move(master));
    }

    // Masters in an order where each follows the masters its instances name
    // (as far as cycles allow): a depth-first walk with an explicit stack,
    // since a file can chain as many masters as it holds.
    std::unordered_map<const CDbMaster*, std::vector<TRkPtr<CDbAlias>>> held;
    std::unordered_set<const CDbMaster*> entered;
    std::vector<TRkPtr<CDbMaster>> order;
    for (const TRkPtr<CDbMaster>& start : listed) {
        // A master already reached through an earlier one has its place in the order and is not
        // walked again.
        if (!entered.insert(start.Get()).second)
            continue;
        held[start.Get()] = InstancesOf(*start);
        // Each stack entry pairs a master with the index of its next instance to follow, which is
        // what a recursive walk would keep in its locals.
        std::vector<std::pair<TRkPtr<CDbMaster>, size_t>> stack{{start, 0}};
        while (!stack.empty()) {
            // These are references into the stack's last entry. The emplace_back below may move
            // the stack's storage, so neither name may be used after it within the same round.
            auto& [master, next] = stack.back();
            const std::vector<TRkPtr<CDbAlias>>& instances = held[master.Get()];
            // A master is written down only after all its instances have been followed. If A holds
            // an instance of B and B one of C, the order becomes C, B, A.
            if (next == instances.size()) {
                order.push_back(master);
                stack.pop_back();
                continue;
            }
            // The index advances before anything is pushed, so the walk resumes at the following
            // instance when it returns to this master. An instance whose name finds no master is
            // passed over here and dealt with at binding.
            TRkPtr<CDbMaster> used = MasterNamed(masters, instances[next++]->GetMasterName().Get());
            // Marking a master on entry is what ends cycles. If A and B name each other and the
            // walk starts at A, B finds A already entered and finishes first, giving B, A.
            if (used && entered.insert(used.Get()).second) {
                // Filled for each master as it is entered, so the binding loop finds an entry for
                // every master in order.
                held[used.Get()] = InstancesOf(*used);
                stack.emplace_back(std::move(used), 0);
            }
        }
    }

    // Checked before anything walks the masters' instances.
    int32_t nesting = 0;
    for (const auto& [master, instances] : held)
        if (!instances.empty())
            ++nesting;
    // The count is of masters holding at least one instance, not of how deep they nest: ten
    // unrelated masters with one instance each count as ten. A negative limit is treated as 0,
    // which refuses any document with such a master.
    if (nesting > std::max(m_limits.maxNestingMasters, 0)) {
        char message[160];
        UWideFormat::FormatNarrow(message, sizeof message,
                                  "The document's masters holding instances pass the reading limit of %d.",
                                  m_limits.maxNestingMasters);
        throw EDatabaseError(message);
    }

    // An instance inside a master closes a cycle when the master it names is
    // that master or uses it; binding it would draw (and own) in a circle.
    // A master without a name is found by no instance, so none closes one.
    const auto bind = [&](CDbAlias& instance, CDbMaster* holder) {
        // Null when no master carries the name; SetMaster is still called then, with null.
        TRkPtr<CDbMaster> target = MasterNamed(masters, instance.GetMasterName().Get());
        const CUniqueName* holderName = holder ? holder->GetUniqueName().Get() : nullptr;
        // A target that would close a cycle is dropped rather than reported, so that instance ends
        // up without a master and the read goes on.
        if (target && CUniqueName::GetId(holderName) != 0 &&
            (target.Get() == holder || target->UsesMaster(holderName)))
            target.Reset();
        instance.SetMaster(std::move(target), &document, false, true);
    };
    // Follows the order built above, so apart from cycles a master's own instances are bound
    // before any instance that names it.
    for (const TRkPtr<CDbMaster>& master : order)
        for (const TRkPtr<CDbAlias>& instance : held[master.Get()])
            bind(*instance, master.Get());
    // The root's instances come last, when every master is complete. They have no holder, so they
    // are passed null.
    if (root)
        for (const TRkPtr<CDbAlias>& instance : InstancesOf(*root))
            bind(*instance, nullptr);
    // Every instance has just been bound: nothing is left to pass on.
    document.ForgetChangedMasters();
}

// Runs as the last step on both kinds of document that ReadDocument returns. The order in which
// CollectPicks lists the slices decides which one keeps a shared name.
void CDbFileReader::RenameSharedSlices(CDbDatabase& document) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    if (!root)
        return;
    TRkPtr<IVector> picks = CDbObjectFactory::GetInstance().NewVector();
    root->CollectPicks(*picks);
    // A fresh name is in use by nothing, so it never matches a later slice:
    // one pass keeps the first slice of each name and renames the others.
    std::unordered_set<const CUniqueName*> taken;
    for (int32_t i = 0, n = picks->GetCount(); i < n; ++i) {
        const TRkPtr<CPickInfo> record = RkCast<CPickInfo>(picks->GetAt(i));
        // Picks without a record and elements that are not slices give null here and take no part
        // in the comparison.
        const TRkPtr<CDbSliceURL> slice = record ? RkCast<CDbSliceURL>(record->GetPickedElement()) : nullptr;
        if (!slice)
            continue;
        // Compares names by address. With slices named N, N and M, the first N and M stay and the
        // second N is renamed. Each address in taken remains valid because the first slice holding
        // that name is never renamed and keeps it alive.
        if (!taken.insert(slice->GetUniqueName().Get()).second)
            slice->SetUniqueName(NewUniqueName());
    }
}
