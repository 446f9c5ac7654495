// The composite values many block readers share: matrices, points, point
// lists and the two kinds of dictionaries.

#include <algorithm>
#include <iterator>

#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/geometry/value_holders.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// The matrix entries in row-major order; the tag's second and third
// characters are the row and the column.
constexpr DbTag kMatrixTags[9] = {
    MakeDbTag("M00f"), MakeDbTag("M01f"), MakeDbTag("M02f"), MakeDbTag("M10f"), MakeDbTag("M11f"),
    MakeDbTag("M12f"), MakeDbTag("M20f"), MakeDbTag("M21f"), MakeDbTag("M22f"),
};
constexpr DbTag kPointX = MakeDbTag("XLCf");
constexpr DbTag kPointY = MakeDbTag("YLCf");
constexpr DbTag kPointItem = MakeDbTag("GPTv");
constexpr DbTag kDictEntry = MakeDbTag("DCEv");
constexpr DbTag kDictKey = MakeDbTag("DCKs");
constexpr DbTag kDictValue = MakeDbTag("DCVs");
constexpr DbTag kNestedDict = MakeDbTag("GDTv");
constexpr DbTag kNestedPoints = MakeDbTag("GPLv");

}  // namespace

// An entry's position in kMatrixTags is also its position in values: M12f is found at index 5, so
// it fills values[5], row 1, column 2. The tags may therefore come in any order, and a repeated
// one overwrites the earlier value.
void CDbFileReader::ReadMatrix(CMatrix3x3& out) {
    CDbBlockScope block(GetObjectStream());
    // The check works on a local copy, nine tags and a closing 0, while the constant table stays
    // intact for the index lookup.
    DbTag required[10];
    std::copy(std::begin(kMatrixTags), std::end(kMatrixTags), required);
    required[9] = 0;
    double values[9] = {};
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        const DbTag* found = std::find(std::begin(kMatrixTags), std::end(kMatrixTags), tag);
        if (found != std::end(kMatrixTags))
            values[found - std::begin(kMatrixTags)] = ReadFloat(tag);
        else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
    out.SetValues(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                  values[8]);
}

// Tries TakeUsualPoint before the tag loop. The block scope is opened ahead of both, so either way
// out ends the block.
TRkPtr<CRkPointHolder> CDbFileReader::ReadPoint() {
    CDbBlockScope block(GetObjectStream());
    FPoint point{0.0f, 0.0f};
    if (TakeUsualPoint(false, point))
        return CRkPointHolder::Create(point);
    // Both coordinates are required, in either order; the zeros set above never stand in for a
    // missing one.
    DbTag required[] = {kPointX, kPointY, 0};
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kPointX)
            point.x = float(ReadFloat(tag));
        else if (tag == kPointY)
            point.y = float(ReadFloat(tag));
        else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
    return CRkPointHolder::Create(point);
}

// Each round tries TakeUsualPoint first and reads a tag only when that fails, so both forms can
// mix in one list and keep their order. An empty block gives an empty list, not null.
TRkPtr<IVector> CDbFileReader::ReadPointList() {
    CDbBlockScope block(GetObjectStream());
    TRkPtr<IVector> points = CDbObjectFactory::GetInstance().NewVector();
    for (;;) {
        if (FPoint point; TakeUsualPoint(true, point)) {
            points->Append(CRkPointHolder::Create(point));
            continue;
        }
        const DbTag tag = ReadTag();
        if (tag == 0)
            break;
        if (tag == kPointItem)
            points->Append(ReadPoint());
        else
            ReadValue(tag, nullptr, 0);
    }
    return points;
}

// Key and value may come in either order, so both are held until the block ends. nestedTag picks
// the one nested kind this entry accepts. With GDTv, for example, an entry holding only a key and
// a GPLv reads that list as an unknown value, is left without text or nested value, and throws.
void CDbFileReader::ReadEntry(CRkDict& dictionary, DbTag nestedTag) {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kDictKey, 0};
    TRkPtr<CRkString> key;
    TRkPtr<CRkString> text;
    TRkPtr<IRkObject> nested;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        // A nested dictionary comes back here through ReadDictionary and ReadDictEntry, so its own
        // entries again accept only GDTv as their nested kind.
        if (tag == kDictKey)
            key = ReadString(tag);
        else if (tag == kDictValue)
            text = ReadString(tag);
        else if (tag == nestedTag && nestedTag == kNestedDict)
            nested = ReadDictionary();
        else if (tag == nestedTag)
            nested = ReadPointList();
        else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
    // Text wins when an entry carries both a string and a nested value.
    if (text)
        dictionary.SetValue(key, text);
    else if (nested)
        dictionary.SetValue(key, nested);
    else
        throw EDatabaseError();
}

void CDbFileReader::ReadDictEntry(CRkDict& dictionary) { ReadEntry(dictionary, kNestedDict); }

void CDbFileReader::ReadDictEntryPoints(CRkDict& dictionary) { ReadEntry(dictionary, kNestedPoints); }

namespace {

// The entry reader is a template argument, so both dictionary kinds share this loop. No tag is
// required: an empty block gives an empty dictionary, and an entry with a key already present goes
// to SetValue like any other.
template <void (CDbFileReader::*ReadOne)(CRkDict&)>
TRkPtr<CRkDict> ReadEntries(CDbFileReader& reader) {
    CDbBlockScope block(reader.GetObjectStream());
    TRkPtr<CRkDict> dictionary = CRkDict::Create();
    for (DbTag tag; (tag = reader.ReadTag()) != 0;) {
        if (tag == kDictEntry)
            (reader.*ReadOne)(*dictionary);
        else
            reader.ReadValue(tag, nullptr, 0);
    }
    return dictionary;
}

}  // namespace

TRkPtr<CRkDict> CDbFileReader::ReadDictionary() { return ReadEntries<&CDbFileReader::ReadDictEntry>(*this); }

TRkPtr<CRkDict> CDbFileReader::ReadDictionaryWithPoints() {
    return ReadEntries<&CDbFileReader::ReadDictEntryPoints>(*this);
}
