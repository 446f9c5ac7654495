/*
 * Tests gradient looks from creation to colour lookup. Create takes raw ramps of colour and
 * opacity stops, settles the names, and stores stops that are limited in number, clamped and
 * sorted. GetRamps hands those back in the fixed-size form that UGradient samples. The tests
 * follow that path, so lookup results are checked on ramps that went through a look as well as on
 * ramps built directly. Names and looks are compared by pointer in many places, which relies on
 * equal strings being interned as one object.
 */
#include "document/look/gradient_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/case_file.h"
#include "appearance/gradient_lookup.h"
#include "document/look/base_look.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"

namespace {

// Two calls with equal text must yield the same object, since the tests compare the pointers and
// not the characters.
TRkPtr<CRkString> Text(const char16_t* text) { return CRkString::FromLiteral(text); }

// Copies the lists into the fixed stop arrays without a bounds check, so neither list may hold
// more than kMaxStops entries. Order and positions are left as given, which lets tests pass in
// unsorted or invalid stops.
CGradientRamps RampsOf(std::vector<CGradientStop> colour, std::vector<CGradientStop> opacity) {
    CGradientRamps ramps;
    ramps.colour.count = uint32_t(colour.size());
    ramps.opacity.count = uint32_t(opacity.size());
    for (size_t i = 0; i < colour.size(); ++i)
        ramps.colour.stops[i] = colour[i];
    for (size_t i = 0; i < opacity.size(); ++i)
        ramps.opacity.stops[i] = opacity[i];
    return ramps;
}

// Opaque at both ends; only the top byte matters for opacity. It equals the opacity ramp of a
// default gradient, so cases that use it differ from the default in their colours alone.
const std::vector<CGradientStop> kDefaultOpacity = {{0xFF000000, 0.0f}, {0xFF000000, 1.0f}};

// Compares one stop list, colour for true and opacity for false. The size is asserted first
// because the loop indexes both lists, and a failed assertion leaves only this helper, not the
// calling test. Positions are compared exactly, so the expected values must be the same float
// literals that went in.
void ExpectStops(const CDbGradientLook& look, bool colour, const std::vector<CGradientStop>& want) {
    const std::vector<CGradientStop>& stops = look.GetStopList(colour);
    ASSERT_EQ(stops.size(), want.size());
    EXPECT_EQ(look.GetStopCount(colour), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(stops[i].colour, want[i].colour) << i;
        EXPECT_EQ(stops[i].position, want[i].position) << i;
    }
}

// The built-in gradient has no user name and carries the read-only flag, unlike the looks that
// other tests create with a last argument of 0.
TEST(GradientNaming, DefaultIsBlackToWhite) {
    const TRkPtr<CDbGradientLook> look = CDbGradientLook::CreateDefault(nullptr);
    EXPECT_EQ(look->GetCategory().Get(), Text(u"cc_GradientColors").Get());
    EXPECT_EQ(look->GetInternalName().Get(), Text(u"cn_BlackWhite").Get());
    EXPECT_EQ(look->GetUserName(), nullptr);
    ExpectStops(*look, true, {{0xFF000000, 0.0f}, {0xFFFFFFFF, 1.0f}});
    ExpectStops(*look, false, kDefaultOpacity);
    const auto* base = dynamic_cast<const CDbBaseLook*>(look.Get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetReadOnlyFlag(), 1);
    EXPECT_EQ(look->GetDisplayName(), nullptr);
    EXPECT_FALSE(look->IsNameLocked());
}

// Names of the model's creation cases: a custom gradient with the default
// stops and no real user name is the black-to-white one.
TEST(GradientNaming, CustomWithDefaultStops) {
    // A default-constructed CGradientRamps already holds the black-to-white stops with full
    // opacity, which is what the naming rule compares against.
    const CGradientRamps defaults;
    const CGradientRamps red = RampsOf({{0xFF000000, 0.0f}, {0xFFFF0000, 1.0f}}, kDefaultOpacity);
    // Same stops in reverse order. It still gets the black-to-white name, so the stops are sorted
    // before they are compared with the default.
    const CGradientRamps swapped = RampsOf({{0xFFFFFFFF, 1.0f}, {0xFF000000, 0.0f}}, kDefaultOpacity);
    // wantUser is the name that is stored and wantShownUser the one the gradient reports. They
    // differ for a custom gradient without a user name, which stores null but shows a single
    // blank. Going in, a single blank counts as no name: with default stops it is stored as null
    // and the look is renamed to cn_BlackWhite.
    const struct {
        const char* why;
        const char16_t* internal;
        TRkPtr<CRkString> user;
        const CGradientRamps* ramps;
        const char16_t* wantInternal;
        const char16_t* wantUser;
        const char16_t* wantShownUser;
    } cases[] = {
        {"no names", nullptr, nullptr, &defaults, u"cn_BlackWhite", nullptr, nullptr},
        {"one blank", u"cn_Custom", CRkString::GetSpace(), &defaults, u"cn_BlackWhite", nullptr, nullptr},
        {"a user name", u"cn_Custom", Text(u"Mine"), &defaults, u"cn_Custom", u"Mine", u"Mine"},
        {"other stops", nullptr, nullptr, &red, u"cn_Custom", nullptr, u" "},
        {"another internal name", u"Sunset", nullptr, &defaults, u"Sunset", nullptr, nullptr},
        {"default stops out of order", nullptr, nullptr, &swapped, u"cn_BlackWhite", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(
            Text(u"cc_GradientColors"), c.internal ? Text(c.internal) : nullptr, c.user, c.ramps, 0);
        EXPECT_EQ(look->GetInternalName().Get(), Text(c.wantInternal).Get());
        const auto* base = dynamic_cast<const CDbBaseLook*>(look.Get());
        // The qualified call bypasses the gradient's override and reads the stored name, while the
        // next check goes through the override.
        EXPECT_EQ(base->CDbBaseLook::GetUserName().Get(), c.wantUser ? Text(c.wantUser).Get() : nullptr);
        EXPECT_EQ(look->GetUserName().Get(), c.wantShownUser ? Text(c.wantShownUser).Get() : nullptr);
    }
    // Names may be null, but the ramps may not.
    EXPECT_THROW(CDbGradientLook::Create(nullptr, nullptr, nullptr, nullptr, 0), EBadParam);
}

// Stored records are not trusted: the count is held to the 256 slots, and
// positions become ascending numbers within 0 .. 1.
TEST(GradientCreation, ChecksTheRecord) {
    CGradientRamps many;
    // Fills every slot with a grey rising from black at 0 to white at 1, so the colour of slot 255
    // proves that the whole array was taken.
    for (uint32_t i = 0; i < CGradientRamps::kMaxStops; ++i)
        many.colour.stops[i] = many.opacity.stops[i] = {0xFF000000 | (i * 0x010101), float(i / 255.0)};
    for (uint32_t count : {300u, 0xFFFFFFFFu}) {
        many.colour.count = count;
        many.opacity.count = 2;
        const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(nullptr, nullptr, nullptr, &many, 0);
        EXPECT_EQ(look->GetStopCount(true), 256u);
        EXPECT_EQ(look->GetStopList(true)[255].colour, 0xFFFFFFFFu);
        EXPECT_EQ(look->GetStopCount(false), 2u);
    }
    // An empty ramp is accepted as it is and not replaced by default stops.
    many.colour.count = 0;
    EXPECT_EQ(CDbGradientLook::Create(nullptr, nullptr, nullptr, &many, 0)->GetStopCount(true), 0u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Positions are repaired before sorting: -0.5 and the NaN become 0 and 1.5 becomes 1. A NaN
    // left in place would break the ordering that a sort depends on. The two stops that end up at
    // 0 keep their input order, 0xFF111111 before 0xFF333333, so the sort has to be stable.
    const CGradientRamps odd = RampsOf(
        {{0xFF111111, -0.5f}, {0xFF222222, 1.5f}, {0xFF333333, nan}, {0xFF444444, 0.25f}}, kDefaultOpacity);
    ExpectStops(*CDbGradientLook::Create(nullptr, nullptr, nullptr, &odd, 0), true,
                {{0xFF111111, 0.0f}, {0xFF333333, 0.0f}, {0xFF444444, 0.25f}, {0xFF222222, 1.0f}});
    const CGradientRamps unsorted =
        RampsOf({{0xFFFF0000, 0.9f}, {0xFF00FF00, 0.1f}, {0xFF0000FF, 0.5f}}, kDefaultOpacity);
    ExpectStops(*CDbGradientLook::Create(nullptr, nullptr, nullptr, &unsorted, 0), true,
                {{0xFF00FF00, 0.1f}, {0xFF0000FF, 0.5f}, {0xFFFF0000, 0.9f}});
}

// GetRamps sets the counts and writes only the stops in use, so a caller's leftover data stays in
// the slots behind them.
TEST(GradientCreation, GetRampsLeavesSlotsPastTheCount) {
    const CGradientRamps three =
        RampsOf({{0xFF010203, 0.0f}, {0xFF040506, 0.5f}, {0xFF070809, 1.0f}}, {{0x80000000, 0.25f}});
    const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(nullptr, nullptr, nullptr, &three, 0);
    CGradientRamps out;
    // Marks the first unused slot of each ramp, index 3 after three colour stops and index 1 after
    // one opacity stop, to reveal any write past the count.
    out.colour.stops[3] = {0x12345678, 0.75f};
    out.opacity.stops[1] = {0x9ABCDEF0, 0.5f};
    look->GetRamps(out);
    EXPECT_EQ(out.colour.count, 3u);
    EXPECT_EQ(out.colour.stops[1].colour, 0xFF040506u);
    EXPECT_EQ(out.colour.stops[3].colour, 0x12345678u);
    EXPECT_EQ(out.opacity.count, 1u);
    EXPECT_EQ(out.opacity.stops[0].colour, 0x80000000u);
    EXPECT_EQ(out.opacity.stops[1].colour, 0x9ABCDEF0u);
    EXPECT_TRUE(out.IsEqual(out));
    CGradientRamps again = out;
    again.colour.stops[2].position = 0.99f;
    EXPECT_FALSE(out.IsEqual(again));
    again = out;
    // Slot 3 lies beyond the count of 3, so changing it must not affect equality, while slot 2
    // just above did.
    again.colour.stops[3].position = 0.1f;
    EXPECT_TRUE(out.IsEqual(again)) << "slots past the count do not count";
}

// Equality covers the internal name and the stops. A different user name, or none, makes no
// difference, and null is never equal.
TEST(GradientLookOps, EqualityIgnoresUserNames) {
    const CGradientRamps ramps = RampsOf({{0xFF000000, 0.0f}, {0xFFFF0000, 1.0f}}, kDefaultOpacity);
    CGradientRamps moved = ramps;
    moved.colour.stops[1].position = 0.9f;
    const auto make = [](const CGradientRamps& r, const char16_t* user) {
        return CDbGradientLook::Create(Text(u"cat"), Text(u"name"), user ? Text(user) : nullptr, &r, 0);
    };
    const TRkPtr<CDbGradientLook> a = make(ramps, u"A");
    EXPECT_TRUE(a->IsEqual(a.Get()));
    EXPECT_TRUE(a->IsEqual(make(ramps, u"B").Get()));
    EXPECT_TRUE(a->IsEqual(make(ramps, nullptr).Get()));
    EXPECT_FALSE(a->IsEqual(make(moved, u"A").Get()));
    EXPECT_FALSE(a->IsEqual(CDbGradientLook::Create(Text(u"cat"), Text(u"other"), nullptr, &ramps, 0).Get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
}

// The search ignores alpha, so 0x00FF0000 finds the stop 0x80FF0000. The replacement keeps that
// stop's own alpha and gives 0x8000FF00. The opacity stops hold the same red and must come through
// unchanged.
TEST(GradientLookOps, ReplaceColorTouchesOnlyColourStops) {
    const CGradientRamps ramps =
        RampsOf({{0x80FF0000, 0.0f}, {0xFF00FF00, 1.0f}}, {{0xFFFF0000, 0.0f}, {0x40FF0000, 1.0f}});
    const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(nullptr, nullptr, nullptr, &ramps, 0);
    EXPECT_TRUE(look->ReplaceColor(0x00FF0000, nullptr));
    EXPECT_EQ(look->GetStopList(true)[0].colour, 0x80FF0000u) << "no replacement: only asked";
    const uint32_t green = 0xFF00FF00;
    EXPECT_TRUE(look->ReplaceColor(0x00FF0000, &green));
    ExpectStops(*look, true, {{0x8000FF00, 0.0f}, {0xFF00FF00, 1.0f}});
    ExpectStops(*look, false, {{0xFFFF0000, 0.0f}, {0x40FF0000, 1.0f}});
    // No colour stop is blue, so nothing is found and the answer is false.
    EXPECT_FALSE(look->ReplaceColor(0x000000FF, &green));
}

TEST(GradientLookOps, WebSafeOnlyAnswers) {
    // Web-safe channels are multiples of 0x33, as in 336699. The opacity stop 0x12345678 is not
    // web-safe, yet the answer stays false, so only colour stops are looked at.
    const CGradientRamps safe = RampsOf({{0xFF336699, 0.0f}, {0xFFFFFFFF, 1.0f}}, {{0x12345678, 0.0f}});
    const CGradientRamps unsafe = RampsOf({{0xFF336699, 0.0f}, {0xFF123456, 1.0f}}, kDefaultOpacity);
    EXPECT_FALSE(CDbGradientLook::Create(nullptr, nullptr, nullptr, &safe, 0)->SnapColorsToWebSafe(true));
    const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(nullptr, nullptr, nullptr, &unsafe, 0);
    // True means that some colour is not web-safe. The stops stay as they are whichever argument
    // is passed, as the last check shows.
    EXPECT_TRUE(look->SnapColorsToWebSafe(false));
    EXPECT_TRUE(look->SnapColorsToWebSafe(true));
    EXPECT_EQ(look->GetStopList(true)[1].colour, 0xFF123456u);
}

// Flags 0, 1 and 8 return the same object, and only 9, with both bits set, makes a new one. A
// caller must therefore not assume that it owns a separate look it may change.
TEST(GradientLookOps, CopyOnlyWithBitsZeroAndThree) {
    const CGradientRamps ramps = RampsOf({{0xFF000000, 0.0f}, {0xFFFF0000, 1.0f}}, kDefaultOpacity);
    // Created with the read-only flag set and without names. As its stops are not the default ones
    // it becomes a custom gradient, which shows a blank user name.
    const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(Text(u"cat"), nullptr, nullptr, &ramps, 1);
    const CMatrix3x3* none = nullptr;
    for (uint32_t flags : {0u, 1u, 8u})
        EXPECT_EQ(look->CloneTransformed(none, flags).Get(), static_cast<IDbLook*>(look.Get())) << flags;
    const TRkPtr<IDbLook> copy = look->CloneTransformed(none, 9);
    ASSERT_NE(copy.Get(), static_cast<IDbLook*>(look.Get()));
    const TRkPtr<CDbGradientLook> gradient = CDbGradientLook::FromLook(copy);
    ASSERT_NE(gradient, nullptr);
    // Holds although the stored user names now differ, because equality leaves them out.
    EXPECT_TRUE(gradient->IsEqual(look.Get()));
    // The source was created with 1, so the copy does not inherit the read-only flag.
    EXPECT_EQ(dynamic_cast<const CDbBaseLook*>(copy.Get())->GetReadOnlyFlag(), 0);
    // The copy stores the blank its source only showed.
    EXPECT_EQ(dynamic_cast<const CDbBaseLook*>(copy.Get())->CDbBaseLook::GetUserName().Get(),
              CRkString::GetSpace().Get());
    ExpectStops(*gradient, true, {{0xFF000000, 0.0f}, {0xFFFF0000, 1.0f}});
}

// The model's ramps: 2, 3 and 256 stops, and one stop, sampled at t in and
// around 0 .. 1.
struct RampCase {
    // One named case from the data file: the ramps to build and the results expected from them.
    std::string name;
    CGradientRamps ramps;
    struct Sample {
        // The position, then the expected results of ColorAt and of LookupRamp on the colour and
        // on the opacity ramp, as packed 32-bit values.
        double t;
        uint32_t gradient, colour, opacity;
    };
    std::vector<Sample> samples;
};

// Text that is not hexadecimal makes std::stoul throw, so a malformed colour stops the test
// instead of reading as 0.
uint32_t Hex(const std::string& text) { return uint32_t(std::stoul(text, nullptr, 16)); }

// Parses the cases line by line. A case line opens a case, colour or opacity selects the ramp that
// the following stop lines extend, and sample adds expected values. Stops are stored in file
// order, since sorting them is the look's work.
std::vector<RampCase> ReadRampCases() {
    std::vector<RampCase> cases;
    // Points into the last element of cases, which can move when the vector grows. Each case must
    // therefore name colour or opacity before its first stop.
    CGradientRamps::CRamp* ramp = nullptr;
    ReadCaseLines(LARKSPIRE_APPEARANCE_DATA "/gradient_ramp_cases.txt",
                  [&](const std::string& word, std::istringstream& in, const std::string& line) {
                      if (word == "case") {
                          cases.emplace_back();
                          // Skips the word case and the space after it, so the name may itself
                          // contain spaces.
                          cases.back().name = line.substr(5);
                          // New ramps start with the default stops, so the counts are cleared
                          // before the file's own stops are appended.
                          cases.back().ramps.colour.count = cases.back().ramps.opacity.count = 0;
                      } else if (word == "colour" || word == "opacity") {
                          ramp = word == "colour" ? &cases.back().ramps.colour : &cases.back().ramps.opacity;
                      } else if (word == "stop" && ramp != nullptr && ramp->count < CGradientRamps::kMaxStops) {
                          std::string colour, position;
                          in >> colour >> position;
                          ramp->stops[ramp->count++] = {Hex(colour), float(std::strtod(position.c_str(), nullptr))};
                      } else if (word == "sample" && !cases.empty()) {
                          std::string t, g, c, o;
                          in >> t >> g >> c >> o;
                          cases.back().samples.push_back({std::strtod(t.c_str(), nullptr), Hex(g), Hex(c), Hex(o)});
                      } else {
                          // Reached for end, which is accepted, and for unknown words or a stop
                          // with no room left, for which the callback returns false.
                          return word == "end";
                      }
                      return true;
                  });
    return cases;
}

TEST(GradientRampLookup, MatchesTheModel) {
    const std::vector<RampCase> cases = ReadRampCases();
    // Together with the sample count at the end, this keeps the test from passing on an empty or
    // shortened data file.
    ASSERT_EQ(cases.size(), 6u);
    size_t samples = 0;
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Through a look, as a fill takes its ramps.
        const TRkPtr<CDbGradientLook> look = CDbGradientLook::Create(nullptr, nullptr, nullptr, &c.ramps, 0);
        CGradientRamps ramps;
        look->GetRamps(ramps);
        for (const RampCase::Sample& s : c.samples) {
            SCOPED_TRACE(s.t);
            // The two ramps are checked separately before the combined colour, so a mismatch shows
            // whether the lookup or the combining step is at fault.
            EXPECT_EQ(UGradient::LookupRamp(ramps.colour, s.t), s.colour);
            EXPECT_EQ(UGradient::LookupRamp(ramps.opacity, s.t), s.opacity);
            EXPECT_EQ(UGradient::ColorAt(ramps, s.t), s.gradient);
            ++samples;
        }
    }
    EXPECT_GT(samples, 400u);
}

// Worked by hand: black to white at 0.5 gives k = 127 and each channel
// (0 + 127 + 255 * 127 + 126 - 0) >> 8 = 127; both ends exact.
TEST(GradientRampLookup, HandValues) {
    const CGradientRamps ramps;
    EXPECT_EQ(UGradient::ColorAt(ramps, 0.5), 0xFF7F7F7Fu);
    EXPECT_EQ(UGradient::ColorAt(ramps, 0.0), 0xFF000000u);
    EXPECT_EQ(UGradient::ColorAt(ramps, 1.0), 0xFFFFFFFFu);
    EXPECT_EQ(UGradient::ColorAt(ramps, std::nan("")), 0xFF000000u) << "t not a number: k = 0";
    CGradientRamps empty = ramps;
    // A count of 0 is the only change; the stops themselves are still in the array, so the result
    // shows that lookup obeys the count.
    empty.colour.count = 0;
    EXPECT_EQ(UGradient::ColorAt(empty, 0.5), 0xFF000000u) << "no colour stops: black, alpha from its ramp";
    empty = ramps;
    empty.opacity.count = 0;
    EXPECT_EQ(UGradient::ColorAt(empty, 0.5), 0xFF7F7F7Fu) << "no opacity stops: opaque";
    // With both ramps empty the two fallbacks combine: black from the colour side and alpha 0xFF
    // from the opacity side.
    empty.colour.count = 0;
    EXPECT_EQ(UGradient::ColorAt(empty, 0.5), 0xFF000000u);
}

}  // namespace
