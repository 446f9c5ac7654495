/*
 * Stores a text as UTF-16 units that carry only the style changes beginning at them, so a
 * character's full style is the sum of the records up to it. The record for index 0 is
 * m_defaultStyle; the style stored in the first character is passed over. ReplaceSelection,
 * SetString and AppendRun edit the units and clear the cached pair kerning where neighbours
 * change; the first two also drop the layout and keep style changes from splitting a surrogate
 * pair. Setters for paint and placement use InvalidateLayout, which either drops the layout or
 * keeps it.
 */
#include "document/text/text.h"

#include <algorithm>
#include <new>
#include <utility>

#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/look/path_look.h"
#include "document/look/path_look_factory.h"
#include "document/look/texture.h"
#include "document/path/path.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "platform/tick_count.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// The cached mark is dropped, not copied: pair kerning depends on the next character, and a copy
// may stand before another one.
CTextChar& CTextChar::operator=(const CTextChar& source) {
    code = source.code;
    pairKern = source.pairKern;
    pairKernCached = 0;
    style = source.style;
    return *this;
}

CDbText::CDbText() : m_creationStamp(platform::GetTickCount()) {
    m_chars.reserve(16);
    m_defaultStyle.SetDefaultStyle(false);
}

CDbText::~CDbText() = default;

TRkPtr<CDbText> CDbText::New() {
    TRkPtr<CDbText> text;
    try {
        // The object's own allocation fails as null under nothrow, while the constructor's reserve
        // fails by throwing, so both outcomes are turned into the same error.
        text = RkAdopt(new (std::nothrow) CDbText());
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    if (!text)
        ThrowOutOfMemory();
    text->SetDefaultPathAttributes(true);
    return text;
}

TRkPtr<CDbText> CDbText::Create(const FRect* box, const CTextStyleValues* defaultStyle,
                                const CDbPathAttributes* attributes, const uint32_t* stamp,
                                const FPoint* referencePoint, TRkPtr<CDbPath> attachedPath,
                                int32_t pathPlacementMode, double pathOffset) {
    TRkPtr<CDbText> text = New();
    if (box != nullptr)
        text->m_box = {std::min(box->left, box->right), std::min(box->top, box->bottom),
                       std::max(box->left, box->right), std::max(box->top, box->bottom)};
    if (stamp != nullptr)
        text->m_creationStamp = *stamp;
    if (referencePoint != nullptr)
        text->m_referencePoint = *referencePoint;
    // The attributes come before the style because they also set a fill colour; where both are
    // given, the values of defaultStyle stand.
    if (attributes != nullptr)
        text->SetPathAttributes(*attributes, CDbPathAttributes::kAll, 0);
    if (defaultStyle != nullptr) {
        // The cast copies the values alone. All flags are then set, because this record is the
        // base ResolvedStyleAt starts from, and kerning is cleared because it belongs to single
        // characters.
        static_cast<CTextStyleValues&>(text->m_defaultStyle) = *defaultStyle;
        text->m_defaultStyle.SetAllAttributeFlags(true);
        text->m_defaultStyle.ClearKerning();
    }
    text->m_attachedPath = std::move(attachedPath);
    text->m_pathPlacementMode = pathPlacementMode;
    text->m_pathOffset = pathOffset;
    return text;
}

void CDbText::SetDefaultPathAttributes(bool invalidate) {
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    const uint32_t fillColor = prefs ? prefs->GetColor(PrefKey(kPrefText_FillColor)) : 0xFF000000;
    m_brushLook.Reset();
    m_strokeColor = 0xFF000000;
    m_fillLook = CDbFillPathLook::CreateSolid();
    m_defaultStyle.SetFillColor(fillColor);
    m_flags = uint8_t(m_flags & ~kFlagPathAttribute);
    m_strokePlacementWord = 1;
    if (invalidate)
        InvalidateLayout(true);
}

// The handles go out as last stored, without the placing over the bounds that GetFillHandles does.
// The fill colour is the default record's even if later characters change it.
void CDbText::GetPathAttributes(CDbPathAttributes& attributes) {
    attributes.brushLook = m_brushLook;
    attributes.brushColor = m_strokeColor;
    attributes.fillLook = m_fillLook;
    attributes.fillColor = m_defaultStyle.fillColor;
    attributes.brushTexture = m_strokeTexture;
    attributes.fillTexture = m_fillTexture;
    for (int i = 0; i < 3; ++i)
        attributes.fillHandles[i] = m_fillHandles[i];
    attributes.fillOverStroke = GetFlagAttribute() ? 1 : 0;
    attributes.strokePlacement = m_strokePlacementWord;
    GetBounds(kOwnBounds, attributes.bounds);
}

uint32_t CDbText::GetValidAttributeMask() {
    uint32_t color = 0;
    return GetFillColor(color, kScopeWholeText) ? CDbPathAttributes::kAll
                                                : CDbPathAttributes::kAll & ~CDbPathAttributes::kFillColor;
}

void CDbText::SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t invalidate) {
    // The only step that can fail comes first, so a refused look changes
    // nothing.
    UDbPathAttrs::TakeLooks(attributes, mask, m_brushLook, m_fillLook);
    if (mask & CDbPathAttributes::kBrushColor)
        m_strokeColor = attributes.brushColor;
    if (mask & CDbPathAttributes::kFillColor)
        SetFillColor(attributes.fillColor, kScopeWholeText);
    if (mask & CDbPathAttributes::kBrushTexture)
        m_strokeTexture = attributes.brushTexture;
    if (mask & CDbPathAttributes::kFillTexture)
        m_fillTexture = attributes.fillTexture;
    if (mask & CDbPathAttributes::kFillHandles) {
        for (int i = 0; i < 3; ++i)
            m_fillHandles[i] = attributes.fillHandles[i];
        m_flags |= kFlagHandlesExplicit;
    }
    if (mask & CDbPathAttributes::kFillOverStroke)
        m_flags = uint8_t((m_flags & ~kFlagPathAttribute) | (attributes.fillOverStroke ? kFlagPathAttribute : 0));
    if (mask & CDbPathAttributes::kStrokePlacement)
        m_strokePlacementWord = attributes.strokePlacement;
    if (invalidate != 0)
        InvalidateLayout(true);
}

void CDbText::SetFlagAttribute(uint8_t value) {
    m_flags = uint8_t((m_flags & ~kFlagPathAttribute) |
                      (UDbPathAttrs::FillOverStrokeFromValue(value) ? kFlagPathAttribute : 0));
    InvalidateLayout(false);
}

void CDbText::SetWordAttribute(uint32_t placement) {
    m_strokePlacementWord = placement;
    InvalidateLayout(true);
}

void CDbText::SetSecondWordAttribute(uint32_t value) {
    m_secondPathWord = value;
    InvalidateLayout(true);
}

// Without explicit handles they are placed anew over the current bounds on each call, so they
// follow the text as it changes; the flag stays clear. The result tells whether the handles were
// set explicitly.
bool CDbText::GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) {
    const bool explicitHandles = (m_flags & kFlagHandlesExplicit) != 0;
    if (!explicitHandles) {
        FRect bounds = kEmptyFRect;
        GetBounds(kOwnBounds, bounds);
        UDbPathAttrs::PlaceHandlesOverBounds(bounds, m_fillHandles);
    }
    UDbPathAttrs::CopyHandlesOut(m_fillHandles, origin, firstAxis, secondAxis);
    return explicitHandles;
}

void CDbText::SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) {
    UDbPathAttrs::StoreHandles(m_fillHandles, origin, firstAxis, secondAxis);
    m_flags |= kFlagHandlesExplicit;
    InvalidateLayout(false);
}

void CDbText::SetTransform(const CMatrix3x3& matrix) {
    m_varTransform = matrix;
    // SetInverse leaves the previous inverse when the matrix is singular.
    m_varTransformInverse.SetInverse(matrix);
    InvalidateLayout(true);
}

void CDbText::SetVarXformMode(int32_t mode) {
    if (mode == 0 || mode == 1)
        m_varTransformMode = mode;
    InvalidateLayout(true);
}

void CDbText::SetOrientation(int32_t orientation) {
    if (orientation >= 0 && orientation <= 3)
        m_orientation = orientation;
    InvalidateLayout(true);
}

void CDbText::SetAutoSize(bool autoSize) {
    if (autoSize == GetAutoSize())
        return;
    m_flags = uint8_t(autoSize ? (m_flags | kFlagAutoSize) : (m_flags & ~kFlagAutoSize));
    if (autoSize && !HasAttachedPath())
        InvalidateLayout(true);
}

TRkPtr<CDbPath> CDbText::GetAttachedPath() const { return m_attachedPath; }

// The valid bit is read before Invalidate and put back after it when the layout may stay.
// Restoring the saved bit, rather than setting it, keeps a layout that was already invalid from
// being taken as valid.
void CDbText::InvalidateLayout(bool dropLayout) {
    const uint8_t valid = m_flags & kFlagLayoutValid;
    Invalidate(kInvalidateBoth);
    if (!dropLayout)
        m_flags |= valid;
}

char16_t CDbText::GetCharAt(uint32_t index) const { return index < m_chars.size() ? m_chars[index].code : 0; }

bool CDbText::IsParagraphEnd(uint32_t index) const { return GetCharAt(index) == kParagraphEnd; }

// Adds no terminating zero. With 10 characters, start 8 and count 5, it copies 2 and reports 2; a
// null buffer or a start past the end reports 0.
void CDbText::CopyCodes(char16_t* buffer, uint32_t start, uint32_t count, uint32_t* copied) const {
    uint32_t done = 0;
    if (buffer != nullptr && start < m_chars.size()) {
        done = uint32_t(std::min<uint64_t>(count, m_chars.size() - start));
        for (uint32_t i = 0; i < done; ++i)
            buffer[i] = m_chars[start + i].code;
    }
    if (copied != nullptr)
        *copied = done;
}

const CTextChar& CDbText::GetTextChar(uint32_t index) const {
    if (index >= m_chars.size())
        throw EArrayIndexOutOfBounds();
    return m_chars[index];
}

uint32_t CDbText::UnitsBefore(const char16_t* codes, uint32_t count) {
    if (codes == nullptr)
        return 0;
    uint32_t units = 0;
    while (units < count && codes[units] != 0)
        ++units;
    return units;
}

// Sums in 64 bits so the check against kMaxCharCount cannot wrap. Growth at least doubles the
// capacity up to that limit, which keeps repeated small appends cheap: with 16 characters in a
// capacity of 16, one more reserves 32.
void CDbText::ReserveMore(uint64_t count) {
    const uint64_t needed = uint64_t(m_chars.size()) + count;
    if (needed > kMaxCharCount)
        ThrowOutOfMemory();
    if (needed <= m_chars.capacity())
        return;
    try {
        m_chars.reserve(size_t(std::max<uint64_t>(needed, std::min<uint64_t>(kMaxCharCount, 2 * m_chars.capacity()))));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

CTextStyle& CDbText::StyleRecordAt(uint32_t index) {
    if (index == 0)
        return m_defaultStyle;
    if (index >= m_chars.size())
        throw EArrayIndexOutOfBounds();
    return m_chars[index].style;
}

const CTextStyle& CDbText::StyleRecordAt(uint32_t index) const {
    return const_cast<CDbText*>(this)->StyleRecordAt(index);
}

// Walks the records from the default up to index, each overriding what it sets. Kerning is reset
// at each step because it holds for its own character only: with red set at 3 and kerning 2 at 5,
// character 5 resolves to red with kerning 2, character 6 to red with kerning 0.
CTextStyleValues CDbText::ResolvedStyleAt(uint32_t index) const {
    if (index != 0 && index >= m_chars.size())
        throw EArrayIndexOutOfBounds();
    CTextStyleValues values = m_defaultStyle;
    for (uint32_t i = 1; i <= index; ++i) {
        values.kerning = 0.0;
        m_chars[i].style.CopySetValuesTo(values);
    }
    return values;
}

// Index 0 merges the change into the default record, so attributes it does not set remain;
// elsewhere the change replaces the record whole. The index is not checked here.
void CDbText::StoreChangeAt(uint32_t index, const CTextStyle& change) {
    if (index == 0) {
        m_defaultStyle.ApplySetAttributes(change);
        m_defaultStyle.ClearKerning();
    } else {
        m_chars[index].style = change;
    }
}

// Gathers the records first to last inclusive, later ones winning. From 0 it starts with the
// default record and yields a full style; from elsewhere it holds only what changed in between.
// last may equal the character count.
CTextStyle CDbText::AccumulatedChanges(uint32_t first, uint32_t last) const {
    CTextStyle changes;
    if (first == 0)
        changes = m_defaultStyle;
    for (uint32_t i = std::max<uint32_t>(first, 1); i <= last && i < m_chars.size(); ++i)
        changes.ApplySetAttributes(m_chars[i].style);
    return changes;
}

// A style change must not begin on the second half of a surrogate pair. It moves to the next
// character, whose own settings win: red on the low unit reaches a following B unless B sets a
// colour itself. At the end of the text it is dropped. An index past the end does nothing, so
// callers need not check.
void CDbText::KeepPairWhole(uint32_t index) {
    if (index == 0 || index >= m_chars.size())
        return;
    CTextStyle& record = m_chars[index].style;
    if (!IsLowSurrogate(m_chars[index].code) || !IsHighSurrogate(m_chars[index - 1].code) || record.HasNoAttributes())
        return;
    CTextStyle moved = record;
    record.ClearAttributeFlags();
    if (index + 1 >= m_chars.size())
        return;
    // Kerning stays with the character that carried it.
    moved.ClearKerning();
    moved.ApplySetAttributes(m_chars[index + 1].style);
    m_chars[index + 1].style = moved;
}

void CDbText::ClearPairKernMarkers(uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end && i < m_chars.size(); ++i)
        m_chars[i].pairKernCached = 0;
}

// In an empty text the change merges into the default record, otherwise it starts at the first new
// character. Neither the selection nor the layout is touched.
bool CDbText::AppendRun(const char16_t* codes, uint32_t count, const CTextStyle& change) {
    const uint32_t units = UnitsBefore(codes, count);
    if (units == 0)
        return false;
    ReserveMore(units);
    const uint32_t oldCount = GetCharCount();
    if (oldCount > 0)
        m_chars[oldCount - 1].pairKernCached = 0;
    for (uint32_t i = 0; i < units; ++i)
        m_chars.emplace_back(codes[i]);
    if (!change.HasNoAttributes())
        StoreChangeAt(oldCount, change);
    return true;
}

void CDbText::SetString(const CRkString* text, bool atSelection) {
    const char16_t* units = text ? text->GetText() : nullptr;
    const uint32_t length = text ? UnitsBefore(units, uint32_t(text->GetLength())) : 0;
    // Here a text that is not empty is replaced as one run in the style of its first character.
    // The way below overwrites unit by unit, so characters up to the new length keep their style
    // changes.
    if (atSelection) {
        SelectAll();
        ReplaceSelection(units, length);
        return;
    }
    if (length > m_chars.size())
        ReserveMore(length - m_chars.size());
    InvalidateLayout(true);
    const uint32_t kept = std::min<uint32_t>(length, GetCharCount());
    for (uint32_t i = 0; i < kept; ++i) {
        m_chars[i].code = units[i];
        m_chars[i].pairKernCached = 0;
    }
    if (length > kept) {
        for (uint32_t i = kept; i < length; ++i)
            m_chars.emplace_back(units[i]);
    } else {
        m_chars.erase(m_chars.begin() + length, m_chars.end());
    }
    for (CTextChar& character : m_chars)
        character.style.ClearKerning();
    for (uint32_t i = 1; i < kept; ++i)
        KeepPairWhole(i);
    SelectAll();
}

void CDbText::ReplaceSelection(const char16_t* codes, uint32_t count) {
    const uint32_t inserted = UnitsBefore(codes, count);
    const uint32_t start = m_selectionStart;
    const uint32_t end = m_selectionEnd;
    const uint32_t oldCount = GetCharCount();
    // The selection is kept inside the text; check it anyway before any change.
    if (start > end || end > oldCount)
        throw EArrayIndexOutOfBounds();
    // Room is reserved and the new units are built before anything changes, so running out of
    // memory here leaves the text as it was.
    if (inserted > end - start)
        ReserveMore(uint64_t(inserted) - (end - start));
    std::vector<CTextChar> units;
    try {
        units.reserve(inserted);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    for (uint32_t i = 0; i < inserted; ++i)
        units.emplace_back(codes[i]);

    InvalidateLayout(true);
    const bool caret = start == end;
    // Typed text takes the typing style; a replacement takes over the changes recorded at the
    // first replaced character, copied now because the erase removes that record.
    const CTextStyle insertion = caret ? m_typingStyle : StyleRecordAt(start);
    // The style the text after the insertion had, so it keeps its look.
    // Kerning belongs to one character and does not travel.
    const bool restores = end < oldCount;
    CTextStyle restoring;
    if (restores) {
        // At a caret the full style at start is needed, since the insertion may override any of
        // it. For a range the changes from start through the first character after it suffice: if
        // c is red and d blue in abcde, replacing cd by x makes x red and gives e blue.
        restoring = caret ? AccumulatedChanges(0, start) : AccumulatedChanges(start, end);
        restoring.ClearKerning();
    }
    if (!caret) {
        m_chars.erase(m_chars.begin() + start, m_chars.begin() + end);
        m_selectionEnd = start;
    }
    if (start < m_chars.size())
        m_chars[start].style.ClearKerning();
    if (start > 0)
        m_chars[start - 1].pairKernCached = 0;
    m_chars.insert(m_chars.begin() + start, std::make_move_iterator(units.begin()),
                   std::make_move_iterator(units.end()));
    if (inserted > 0)
        StoreChangeAt(start, insertion);
    // After a deletion at the start of the text this index is 0, so the default record takes on
    // the style of the first surviving character. A caret with nothing inserted needs no
    // restoring.
    if (restores && (inserted > 0 || !caret))
        StoreChangeAt(start + inserted, restoring);
    KeepPairWhole(start);
    KeepPairWhole(start + inserted);
    m_selectionStart = m_selectionEnd = start + inserted;
    m_typingStyle.ClearAttributeFlags();
}

void CDbText::SelectAll() {
    m_selectionStart = 0;
    m_selectionEnd = GetCharCount();
}

// Widens a selection that would cut a surrogate pair: start moves back and end forward. In the
// units a, high, low, b a caret at 2 becomes the range 1 to 3, the whole pair.
void CDbText::SetSelection(uint32_t start, uint32_t end) {
    const uint32_t count = GetCharCount();
    if (start > end || end > count)
        throw EArrayIndexOutOfBounds();
    const auto insidePair = [&](uint32_t index) {
        return index > 0 && index < count && IsLowSurrogate(m_chars[index].code) &&
               IsHighSurrogate(m_chars[index - 1].code);
    };
    if (insidePair(start))
        --start;
    if (insidePair(end))
        ++end;
    m_selectionStart = start;
    m_selectionEnd = end;
}
