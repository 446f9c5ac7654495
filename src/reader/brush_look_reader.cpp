// Stroke looks: the brush record of a "BPLv" block, its sensitivity matrix
// and the document's brush look list.

#include <cstring>

#include "document/look/brush_look.h"
#include "document/look/look_dict.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// The last letter of a tag is its value type and must match the call that reads it: s a string, i
// an integer, b a boolean, v a nested block.
constexpr DbTag kBrushLook = MakeDbTag("BPLv");
constexpr DbTag kCategory = MakeDbTag("CATs");
constexpr DbTag kInternalName = MakeDbTag("INMs");
constexpr DbTag kUserName = MakeDbTag("UNMs");
constexpr DbTag kLookFlag = MakeDbTag("RDOb");
constexpr DbTag kRoundTip = MakeDbTag("BSHi");
constexpr DbTag kFalloffTip = MakeDbTag("BSFi");
constexpr DbTag kAntiAliased = MakeDbTag("BIAb");

// Texts of the caller's resource module for looks the file leaves unnamed.
constexpr uint32_t kBrushNameId = 10993;
constexpr uint32_t kBrushCategoryId = 10994;

// Sensitivity tags: 'S', a row letter (the field), a column letter (the
// entry), 'i'.
constexpr char kSensitivityRows[] = "PSHVR";
// A letter's position is the index handed to SetSensitivity, so reordering either string would
// send stored values to other entries.
constexpr char kSensitivityColumns[] = "ZAOBRHLS";
// sizeof counts the terminating zero, hence the - 1. The two checks stop the build if the letters
// and the dimensions of the parameter arrays drift apart.
static_assert(sizeof kSensitivityRows - 1 == CDbBrushSensitivity::kFieldCount);
static_assert(sizeof kSensitivityColumns - 1 == CDbBrushParms::kEntryCount);

// The integer fields of the record, each stored in its own width (the
// value's low bits).
struct CBrushField {
    DbTag tag;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*store)(CDbBrushParms& parms, int32_t value);
};

// The casts keep the low bits without a range check: 300 stored in a uint8_t field becomes 44, and
// -1 in a uint16_t field becomes 65535.
constexpr CBrushField kBrushFields[] = {
    {MakeDbTag("BDIi"), [](CDbBrushParms& p, int32_t v) { p.tip.diameter = uint16_t(v); }},
    {MakeDbTag("BANi"), [](CDbBrushParms& p, int32_t v) { p.tip.angle = uint16_t(v); }},
    {MakeDbTag("BMSi"), [](CDbBrushParms& p, int32_t v) { p.tip.minSize = uint16_t(v); }},
    {MakeDbTag("BASi"), [](CDbBrushParms& p, int32_t v) { p.tip.aspect = uint16_t(v); }},
    {MakeDbTag("BMMi"), [](CDbBrushParms& p, int32_t v) { p.tip.variantCount = uint16_t(v); }},
    {MakeDbTag("BSEi"), [](CDbBrushParms& p, int32_t v) { p.tip.softness = uint16_t(v); }},
    {MakeDbTag("BRTi"), [](CDbBrushParms& p, int32_t v) { p.pixelStepping = uint8_t(v); }},
    {MakeDbTag("BFBi"), [](CDbBrushParms& p, int32_t v) { p.buildUp = uint8_t(v); }},
    {MakeDbTag("BSMi"), [](CDbBrushParms& p, int32_t v) { p.tipArrangement = uint8_t(v); }},
    {MakeDbTag("BCMi"), [](CDbBrushParms& p, int32_t v) { p.tipColorMode = uint8_t(v); }},
    {MakeDbTag("BEFi"), [](CDbBrushParms& p, int32_t v) { p.edgeEffect = uint8_t(v); }},
    {MakeDbTag("BSPi"), [](CDbBrushParms& p, int32_t v) { p.spacing = uint16_t(v); }},
    {MakeDbTag("BFRi"), [](CDbBrushParms& p, int32_t v) { p.timeFlow = uint16_t(v); }},
    {MakeDbTag("BNTi"), [](CDbBrushParms& p, int32_t v) { p.tipCount = uint16_t(v); }},
    {MakeDbTag("BTSi"), [](CDbBrushParms& p, int32_t v) { p.tipSpread = uint16_t(v); }},
    {MakeDbTag("BBKi"), [](CDbBrushParms& p, int32_t v) { p.blackness = uint16_t(v); }},
    {MakeDbTag("BBLi"), [](CDbBrushParms& p, int32_t v) { p.extraValue = uint16_t(v); }},
    {MakeDbTag("BCNi"), [](CDbBrushParms& p, int32_t v) { p.concentration = uint16_t(v); }},
    {MakeDbTag("BTBi"), [](CDbBrushParms& p, int32_t v) { p.textureBlend = uint16_t(v); }},
    {MakeDbTag("BTEi"), [](CDbBrushParms& p, int32_t v) { p.textureEdge = uint16_t(v); }},
    {MakeDbTag("NDIi"), [](CDbBrushParms& p, int32_t v) { p.dashCount = uint32_t(v); }},
    {MakeDbTag("DO1i"), [](CDbBrushParms& p, int32_t v) { p.dashOn[0] = uint32_t(v); }},
    {MakeDbTag("DO2i"), [](CDbBrushParms& p, int32_t v) { p.dashOn[1] = uint32_t(v); }},
    {MakeDbTag("DO3i"), [](CDbBrushParms& p, int32_t v) { p.dashOn[2] = uint32_t(v); }},
    {MakeDbTag("DF1i"), [](CDbBrushParms& p, int32_t v) { p.dashOff[0] = uint32_t(v); }},
    {MakeDbTag("DF2i"), [](CDbBrushParms& p, int32_t v) { p.dashOff[1] = uint32_t(v); }},
    {MakeDbTag("DF3i"), [](CDbBrushParms& p, int32_t v) { p.dashOff[2] = uint32_t(v); }},
};

// A linear search over the table; null tells ReadBrushLook to try the tag as a sensitivity and
// then as one of the named items.
const CBrushField* FindBrushField(DbTag tag) {
    for (const CBrushField& field : kBrushFields)
        if (field.tag == tag)
            return &field;
    return nullptr;
}

// Row and column of a sensitivity tag; false for any other tag. Only "i"
// values are sensitivities: a tag of another type is skipped by its type, so
// a block cannot be misread as a number.
bool SensitivityOf(DbTag tag, int32_t& entry, int32_t& field) {
    const char first = char(tag >> 24), row = char(tag >> 16), column = char(tag >> 8);
    // Zero letters must be refused before the search: strchr also finds a string's terminating
    // zero, which would give an index one past the last row or column.
    if (first != 'S' || DbTagType(tag) != 'i' || row == 0 || column == 0)
        return false;
    const char* r = std::strchr(kSensitivityRows, row);
    const char* c = std::strchr(kSensitivityColumns, column);
    if (r == nullptr || c == nullptr)
        return false;
    // For "SHRi", H is at position 2 and R at position 4, giving field 2 and entry 4. The outputs
    // are written only on success.
    field = int32_t(r - kSensitivityRows);
    entry = int32_t(c - kSensitivityColumns);
    return true;
}

void SetTipFlag(CDbBrushParms& parms, uint8_t bit, int32_t value) {
    // The value 1 sets the bit and any other value, 2 or -1 included, clears it; the other flag
    // bits are kept.
    parms.tip.flags = uint8_t(value == 1 ? parms.tip.flags | bit : parms.tip.flags & ~bit);
}

}  // namespace

// Reads one record into local values and builds the look once the tags are done. Items may come in
// any order; a repeated one overwrites the earlier value, and the returned look may be one the
// root already shares, not the object built here.
TRkPtr<IDbPathLook> CDbFileReader::ReadBrushLook() {
    CDbBlockScope block(GetObjectStream());
    CDbBrushParms parms;
    // Set before the loop, so that a field absent from the record keeps its default.
    parms.SetDefaults();
    TRkPtr<CRkString> category, internalName, userName;
    bool flag = false;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        int32_t entry = 0, field = 0;
        // The order of the tests is free of conflict: no tag in the field table begins with S,
        // while a sensitivity tag must.
        if (const CBrushField* brushField = FindBrushField(tag)) {
            brushField->store(parms, ReadInt(tag));
        } else if (SensitivityOf(tag, entry, field)) {
            parms.SetSensitivity(entry, field, ReadInt(tag));
        } else {
            switch (tag) {
                case kCategory: category = ReadString(tag); break;
                case kInternalName: internalName = ReadString(tag); break;
                case kUserName: userName = ReadString(tag); break;
                case kLookFlag: flag = ReadBool(tag); break;
                case kRoundTip: SetTipFlag(parms, CDbBrushTipParms::kRound, ReadInt(tag)); break;
                case kFalloffTip: SetTipFlag(parms, CDbBrushTipParms::kExpFalloff, ReadInt(tag)); break;
                case kAntiAliased: parms.antiAliased = ReadBool(tag) ? 1 : 0; break;
                // An unknown value still has to be consumed, or the next ReadTag would start in
                // the middle of it.
                default: ReadValue(tag, nullptr, 0); break;
            }
        }
    }
    // A user name alone serves as both names. The reverse does not hold: with just an internal
    // name, the user name comes from the resource text.
    if (!internalName)
        internalName = userName ? userName : URkResource::LoadString(nullptr, kBrushNameId);
    if (!userName)
        userName = URkResource::LoadString(nullptr, kBrushNameId);
    if (!category)
        category = URkResource::LoadString(nullptr, kBrushCategoryId);
    TRkPtr<IDbPathLook> look(CDbObjectFactory::GetInstance().NewBrushPathLook(
        std::move(category), std::move(internalName), std::move(userName), parms, flag ? 1 : 0));
    // The root's answer replaces the new look, so callers must go on with the returned pointer.
    // Without a current root the look is returned unshared.
    if (CDbRootElem* root = GetObjectStream().GetCurrentRoot())
        look = root->ShareBrushLook(std::move(look), false);
    return look;
}

bool CDbFileReader::ReadBrushLookList(DbTag /*tag*/) {
    CDbBlockScope block(GetObjectStream());
    return ReadLookList(kReadBrushLooks, kBrushLook, [this](CDbRootElem* root) {
        // The look is read before root is tested, so its record is consumed even when there is no
        // root to take it. ReadBrushLook has by then offered it to the stream's current root; this
        // step adds it to the library's category as well.
        TRkPtr<CDbBrushPathLook> look = RkCast<CDbBrushPathLook>(ReadBrushLook());
        if (root && look)
            root->GetBrushLibrary()->AddToCategory(std::move(look));
    });
}
