/*
 * Turns an effect key's enum value into its interned string object. Two name arrays in enum order
 * feed two tables, and a lookup chooses the table by comparing the key with the first value of
 * group B. The tables are function statics, so a lookup made before the load-time references are
 * set still finds them built.
 */
#include "document/look/effect_keys.h"

#include <cassert>

#include "framework/core/key_table.h"

namespace {

// The groups split at kKeyShadowType, so a new key needs its name at the matching place in its
// group's array.
constexpr int32_t kGroupACount = kKeyShadowType;
constexpr int32_t kGroupBCount = kEffectKeyCount - kGroupACount;

constexpr const char16_t* kGroupA[kGroupACount] = {
    u"EffectIsVisible", u"EffectZelID", u"BevelType", u"BevelWidth", u"BevelContrast",
    u"EdgeThreshold", u"AngleSoftness", u"MaskSoftness", u"LightDistance", u"LightAngle",
    u"SlopeType", u"SlopeMultiplier", u"OuterBevelColor", u"DownBlendColor", u"HitBlendColor",
    u"HiliteColor", u"ShadowColor", u"EmbossFaceColor", u"ShowObject", u"ButtonState",
    u"GlowStartDistance", u"GlowWidth"};
constexpr const char16_t* kGroupB[kGroupBCount] = {u"ShadowType", u"ShadowColor", u"ShadowBlur",
                                                    u"ShadowDistance", u"ShadowAngle"};

const TRkKeyTable<kGroupACount>& GroupA() {
    static const TRkKeyTable<kGroupACount> table(kGroupA);
    return table;
}

const TRkKeyTable<kGroupBCount>& GroupB() {
    static const TRkKeyTable<kGroupBCount> table(kGroupB);
    return table;
}

// Built at load, group A first; function statics release in reverse.
[[maybe_unused]] const TRkKeyTable<kGroupACount>& sGroupAAtLoad = GroupA();
[[maybe_unused]] const TRkKeyTable<kGroupBCount>& sGroupBAtLoad = GroupB();

}  // namespace

const CRkString* EffectKey(EEffectKey key) {
    assert(key >= 0 && key < kEffectKeyCount);
    if (key < kGroupACount)
        return GroupA().Get(size_t(key));
    // kKeyShadowColor is 23 and group A holds 22 keys, so it becomes index 1 here.
    return GroupB().Get(size_t(key - kGroupACount));
}

TRkPtr<IRkObject> EffectKeyObject(EEffectKey key) {
    return TRkPtr<IRkObject>(const_cast<CRkString*>(EffectKey(key)));
}
