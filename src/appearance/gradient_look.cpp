/*
 * Builds gradient looks from a pair of stop ramps, one for colour and one for opacity, and answers
 * questions about them. Create cleans both ramps through StopsOf, settles the names and hands the
 * lists to a CGradientLookBody, whose methods rely on stops that are already capped, clamped and
 * sorted. ReplaceColor edits the colour stops in place, so holders of the same look see the
 * change. Names are compared as pointers, which works because equal interned strings are one
 * object.
 */
#include "document/look/gradient_look.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "document/look/base_look.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"
#include "framework/geometry/color.h"

namespace {

enum EGradientKey { kKeyGradientColors, kKeyCustom, kKeyBlackWhite, kGradientKeyCount };
// The enumerators index this array, so the names must stay in the order of EGradientKey.
constexpr const char16_t* kGradientKeyNames[kGradientKeyCount] = {u"cc_GradientColors", u"cn_Custom",
                                                                  u"cn_BlackWhite"};

const TRkKeyTable<kGradientKeyCount>& GradientKeys() {
    // Built on the first call, so code running during static initialisation can ask for a key
    // whatever the order.
    static const TRkKeyTable<kGradientKeyCount> table(kGradientKeyNames);
    return table;
}

// Initialising this reference makes that first call, so the table does not wait for the first
// gradient.
[[maybe_unused]] const TRkKeyTable<kGradientKeyCount>& sGradientKeysAtLoad = GradientKeys();

TRkPtr<CRkString> GradientKey(EGradientKey key) {
    return TRkPtr<CRkString>(const_cast<CRkString*>(GradientKeys().Get(size_t(key))));
}

using StopList = std::vector<CGradientStop>;

// A stored count may exceed the record's slots (only the slots are real),
// and the lookup walks positions as ascending numbers within 0 .. 1.
StopList StopsOf(const CGradientRamps::CRamp& ramp) {
    const uint32_t count = std::min(ramp.count, CGradientRamps::kMaxStops);
    StopList stops(ramp.stops, ramp.stops + count);
    // Positions 1.5, NaN and 0.5 become 1, 0 and 0.5, then sort to 0, 0.5, 1. NaN has to go before
    // the sort, since it breaks the ordering the comparison must provide. The stable sort keeps
    // stops at one position in their stored order, which decides the colours on either side of a
    // hard edge.
    for (CGradientStop& stop : stops)
        stop.position = std::isnan(stop.position) ? 0.0f : std::clamp(stop.position, 0.0f, 1.0f);
    std::stable_sort(stops.begin(), stops.end(),
                     [](const CGradientStop& a, const CGradientStop& b) { return a.position < b.position; });
    return stops;
}

// Lists of different length are unequal, because std::equal is given both ends. Positions are
// compared exactly, without a tolerance.
bool StopsEqual(const StopList& a, const StopList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CGradientStop& x, const CGradientStop& y) {
        return x.colour == y.colour && x.position == y.position;
    });
}

// The stops and names of a gradient; it paints nothing itself.
class CGradientLookBody final : public CDbBaseLook, public CDbGradientLook {
public:
    CGradientLookBody(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                      uint8_t flag, StopList colourStops, StopList opacityStops)
        : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), flag),
          m_colourStops(std::move(colourStops)),
          m_opacityStops(std::move(opacityStops)) {}

    const StopList& GetStopList(bool colour) const override { return colour ? m_colourStops : m_opacityStops; }
    uint32_t GetStopCount(bool colour) const override { return uint32_t(GetStopList(colour).size()); }

    void GetRamps(CGradientRamps& ramps) const override {
        const auto fill = [](const StopList& stops, CGradientRamps::CRamp& ramp) {
            // The count fits the ramp because StopsOf capped it at kMaxStops. Slots past the count
            // keep whatever the caller had in them.
            ramp.count = uint32_t(stops.size());
            std::copy(stops.begin(), stops.end(), ramp.stops);
        };
        fill(m_colourStops, ramps.colour);
        fill(m_opacityStops, ramps.opacity);
    }

    // A custom gradient without a user name shows as one blank.
    TRkPtr<CRkString> GetUserName() const override {
        TRkPtr<CRkString> name = CDbBaseLook::GetUserName();
        if (!name && CDbBaseLook::GetInternalName().Get() == GradientKey(kKeyCustom).Get())
            return CRkString::GetSpace();
        return name;
    }

    bool IsEqual(const IDbLook* other) const override {
        if (other == this)
            return true;
        const auto* gradient = dynamic_cast<const CGradientLookBody*>(other);
        // The user name and the flag are not compared, so two gradients that differ in nothing
        // else are equal. A null other fails the cast and gives false.
        return gradient != nullptr && CDbBaseLook::GetCategory().Get() == gradient->CDbBaseLook::GetCategory().Get() &&
               CDbBaseLook::GetInternalName().Get() == gradient->CDbBaseLook::GetInternalName().Get() &&
               StopsEqual(m_colourStops, gradient->m_colourStops) &&
               StopsEqual(m_opacityStops, gradient->m_opacityStops);
    }

    // A gradient has no geometry: the matrix is not read.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t flags) const override {
        // Both flags are needed for a real copy; otherwise the caller shares this object, and a
        // ReplaceColor through the result changes this gradient too.
        if ((flags & UDbLook::kCloneCopy) == 0 || (flags & UDbLook::kCloneAlways) == 0)
            return TRkPtr<IDbLook>(const_cast<CGradientLookBody*>(this));
        // The copy gets flag 0 whatever this look was created with. GetUserName is the override
        // above, so an unnamed custom gradient passes its blank on as a stored name.
        return RkAdopt(new (std::nothrow) CGradientLookBody(CDbBaseLook::GetCategory(), CDbBaseLook::GetInternalName(),
                                                           GetUserName(), 0, m_colourStops, m_opacityStops));
    }

    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override {
        bool matched = false;
        for (CGradientStop& stop : m_colourStops) {
            // Only the low 24 bits count: stop 0xFF102030 matches colour 0x00102030, and
            // replacement 0x80405060 makes it 0xFF405060, with the stop's own top byte kept. The
            // loop goes on after a match so repeated colours all change; a null replacement just
            // asks whether the colour occurs.
            if (((stop.colour ^ colour) & 0x00FFFFFF) != 0)
                continue;
            matched = true;
            if (replacement != nullptr)
                stop.colour = (stop.colour & 0xFF000000) | (*replacement & 0x00FFFFFF);
        }
        return matched;
    }

    // Only answers; apply moves no stop.
    bool SnapColorsToWebSafe(bool) override {
        return std::any_of(m_colourStops.begin(), m_colourStops.end(),
                           [](const CGradientStop& stop) { return UColor::IsNonWebSafe(stop.colour); });
    }

private:
    StopList m_colourStops;
    StopList m_opacityStops;
};

}  // namespace

TRkPtr<CDbGradientLook> CDbGradientLook::Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                                TRkPtr<CRkString> userName, const CGradientRamps* ramps,
                                                uint8_t flag) {
    if (ramps == nullptr)
        throw EBadParam();
    StopList colourStops = StopsOf(ramps->colour);
    StopList opacityStops = StopsOf(ramps->opacity);
    if (!internalName)
        internalName = GradientKey(kKeyCustom);
    // An unnamed custom gradient whose stops equal the default ramps is renamed to the black and
    // white preset. The blank counts as unnamed because GetUserName reports it for a missing name.
    // The defaults go through StopsOf as well, so both sides are compared in the same cleaned
    // form.
    if (internalName.Get() == GradientKey(kKeyCustom).Get() &&
        (!userName || userName.Get() == CRkString::GetSpace().Get())) {
        const CGradientRamps defaults;
        if (StopsEqual(colourStops, StopsOf(defaults.colour)) && StopsEqual(opacityStops, StopsOf(defaults.opacity))) {
            internalName = GradientKey(kKeyBlackWhite);
            userName = nullptr;
        }
    }
    return RkAdopt(new (std::nothrow) CGradientLookBody(std::move(category), std::move(internalName),
                                                       std::move(userName), flag, std::move(colourStops),
                                                       std::move(opacityStops)));
}

TRkPtr<CDbGradientLook> CDbGradientLook::CreateDefault(const CGradientRamps* ramps) {
    const CGradientRamps defaults;
    // Create copies the stops, so passing the address of a local is fine. With null ramps the
    // missing internal name first becomes cn_Custom, then the stops match the defaults and it ends
    // as cn_BlackWhite.
    return Create(GradientKey(kKeyGradientColors), nullptr, nullptr, ramps ? ramps : &defaults, 1);
}
