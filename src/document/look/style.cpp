/*
 * Decides whether two saved styles are the same. IsEqual settles the pointer cases first, then
 * goes through flags, name, path attributes, text fields and effects, and stops at the first
 * difference. SameText and SameName are its helpers for the text part and for strings.
 */
#include "document/look/style.h"

#include "document/look/effect_vector.h"
#include "document/look/look.h"
#include "document/path_attributes.h"
#include "framework/core/interned_string.h"

namespace {

bool SameName(const CRkString* a, const CRkString* b) {
    // Covers the same object and two nulls; past this point a single null means different.
    if (a == b)
        return true;
    return a != nullptr && b != nullptr && a->Compare(b, true) == 0;
}

// Reads every text field of both styles, whatever the flag words say. Two styles that both leave
// the font name unset in their flags still differ when their stored font names differ.
bool SameText(const IDbStyle& a, const IDbStyle& b) {
    bool bold[2], italic[2], underline[2], aa[2];
    double leading[2];
    int32_t leadingMode[2], aaMode[2], level1[2], level2[2], oversampling[2];
    a.GetStyleBits(bold[0], italic[0], underline[0]);
    b.GetStyleBits(bold[1], italic[1], underline[1]);
    a.GetLeading(leading[0], leadingMode[0]);
    b.GetLeading(leading[1], leadingMode[1]);
    a.GetAntiAlias(aa[0], aaMode[0]);
    b.GetAntiAlias(aa[1], aaMode[1]);
    a.GetAntiAliasLevels(level1[0], level2[0], oversampling[0]);
    b.GetAntiAliasLevels(level1[1], level2[1], oversampling[1]);
    // Point size, scale, kerning and leading must match exactly, with no tolerance for rounding.
    // The temporary font name references live until the whole expression ends, so the raw pointers
    // stay valid during the comparison.
    return SameName(a.GetFontName().Get(), b.GetFontName().Get()) && a.GetPointSize() == b.GetPointSize() &&
           bold[0] == bold[1] && italic[0] == italic[1] && underline[0] == underline[1] &&
           a.GetJustification() == b.GetJustification() && a.GetHorizontalScale() == b.GetHorizontalScale() &&
           a.GetRangeKerning() == b.GetRangeKerning() && leading[0] == leading[1] &&
           leadingMode[0] == leadingMode[1] && a.GetAutoKern() == b.GetAutoKern() && aa[0] == aa[1] &&
           aaMode[0] == aaMode[1] && level1[0] == level1[1] && level2[0] == level2[1] &&
           oversampling[0] == oversampling[1];
}

}  // namespace

namespace UDbStyle {

bool IsEqual(const IDbStyle* first, const IDbStyle* second) {
    if (first == second)
        return true;
    if (first == nullptr || second == nullptr)
        return false;
    uint32_t pathFlags[2];
    uint32_t textFlags[2];
    first->GetFlags(pathFlags[0], textFlags[0]);
    second->GetFlags(pathFlags[1], textFlags[1]);
    if (pathFlags[0] != pathFlags[1] || textFlags[0] != textFlags[1])
        return false;
    if (!SameName(first->GetName().Get(), second->GetName().Get()))
        return false;
    CDbPathAttributes a;
    CDbPathAttributes b;
    first->GetPathAttributes(a);
    second->GetPathAttributes(b);
    if (!a.IsEqual(&b) || !SameText(*first, *second))
        return false;
    // The array holds both references while AreEqual works on the raw pointers.
    const TRkPtr<CDbEffectVector> effects[2] = {first->GetEffects(), second->GetEffects()};
    return UDbLook::AreEqual(effects[0].Get(), effects[1].Get());
}

}  // namespace UDbStyle
