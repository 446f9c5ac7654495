/*
 * Checks the brush look as a document object: what its factories put in, how it compares, how it
 * is copied through a matrix, and what it answers from its record. Most tests fill a
 * CDbBrushParms, hand it to Create and read the result back through the look's own methods or
 * through ParmsOf and FlagOf, which also work on the plain IDbLook that CloneTransformed returns.
 * Names are compared by pointer, which relies on equal strings being interned as one object.
 */
#include "document/look/brush_look.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/bitmap/image.h"
#include "document/look/base_look.h"
#include "document/look/brush_count_cases.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour_list.h"

namespace {

TRkPtr<CRkString> Text(const char16_t* text) { return CRkString::FromLiteral(text); }

// The cast to a reference throws std::bad_cast if the look is not a CDbBaseLook, so a wrong type
// fails the test instead of giving a null pointer.
uint8_t FlagOf(const IDbLook& look) { return dynamic_cast<const CDbBaseLook&>(look).GetReadOnlyFlag(); }

CDbBrushParms ParmsOf(const IDbLook& look) {
    CDbBrushParms parms;
    // Casts across from the look interface to the parameter interface, which the same object has
    // to implement as well. The caller gets its own record to inspect.
    dynamic_cast<const IDbStdBrushParms&>(look).GetBrushParms(parms);
    return parms;
}

TEST(BrushLookCreation, Pencils) {
    const TRkPtr<CDbBrushPathLook> hard = CDbBrushPathLook::CreatePencil(nullptr, false);
    EXPECT_EQ(hard->GetCategory().Get(), Text(u"bc_Pencil").Get());
    EXPECT_EQ(hard->GetInternalName().Get(), Text(u"bn_1-Pixel").Get());
    EXPECT_EQ(hard->GetUserName(), nullptr);
    EXPECT_EQ(FlagOf(*hard), 1);
    CDbBrushParms parms = ParmsOf(*hard);
    EXPECT_EQ(parms.tip.diameter, 1);
    EXPECT_EQ(parms.pixelStepping, 1);
    EXPECT_EQ(parms.buildUp, 0);
    EXPECT_EQ(parms.antiAliased, 0);
    EXPECT_EQ(parms.spacing, 150) << "the rest are the pencil defaults";

    const TRkPtr<CDbBrushPathLook> soft = CDbBrushPathLook::CreatePencil(nullptr, true);
    EXPECT_EQ(soft->GetInternalName().Get(), Text(u"bn_1-Pixel Anti-Aliased").Get());
    parms = ParmsOf(*soft);
    EXPECT_EQ(parms.buildUp, 1);
    EXPECT_EQ(parms.antiAliased, 1);
    EXPECT_EQ(parms.pixelStepping, 1);

    // A given record is used as it is.
    CDbBrushParms given;
    given.SetSoftRoundedDefaults();
    given.pixelStepping = 0;
    const TRkPtr<CDbBrushPathLook> custom = CDbBrushPathLook::CreatePencil(&given, false);
    // Pixel stepping stays 0 although the pencil's own defaults have 1, so the factory adds
    // nothing to a given record. The second argument still picks the internal name.
    EXPECT_TRUE(ParmsOf(*custom).IsEqual(given));
    EXPECT_EQ(custom->GetInternalName().Get(), Text(u"bn_1-Pixel").Get());
}

TEST(BrushLookCreation, SoftRounded) {
    const TRkPtr<CDbBrushPathLook> look = CDbBrushPathLook::CreateSoftRounded(nullptr);
    EXPECT_EQ(look->GetCategory().Get(), Text(u"bc_Basic").Get());
    EXPECT_EQ(look->GetInternalName().Get(), Text(u"bn_Soft Rounded").Get());
    EXPECT_EQ(look->GetUserName(), nullptr);
    EXPECT_EQ(FlagOf(*look), 1);
    CDbBrushParms want;
    want.SetSoftRoundedDefaults();
    EXPECT_TRUE(look->GetParms().IsEqual(want));
}

// Records come from documents as read: the look holds its counts to the
// slots the stroker indexes.
TEST(BrushLookCreation, HoldsCountsToTheirSlots) {
    for (const BrushCountCase& c : kBrushCountCases) {
        SCOPED_TRACE(c.why);
        CDbBrushParms parms;
        parms.SetDefaults();
        parms.tip.diameter = c.diameter;
        parms.tipCount = c.tipCount;
        parms.tip.variantCount = c.variantCount;
        parms.dashCount = c.dashCount;
        // The record is held to its limits when the look is created, so later readers of GetParms
        // can index by these counts. The last argument is the read-only flag, which FlagOf reads
        // back below.
        const TRkPtr<CDbBrushPathLook> look =
            CDbBrushPathLook::Create(Text(u"c"), Text(u"i"), Text(u"u"), parms, 0);
        const CDbBrushParms& held = look->GetParms();
        EXPECT_EQ(held.tip.diameter, c.wantDiameter);
        EXPECT_EQ(held.tipCount, c.wantTips);
        EXPECT_EQ(held.tip.variantCount, c.wantVariants);
        EXPECT_EQ(held.dashCount, c.wantDashes);
        EXPECT_EQ(FlagOf(*look), 0);
    }
}

TEST(BrushLookOps, Equality) {
    CDbBrushParms parms;
    parms.SetDefaults();
    // Category and internal name are the same for each look made here, so a difference can come
    // only from the user name or the record. A null user name is passed on as null and counts as
    // different from "A".
    const auto make = [&](const char16_t* user, const CDbBrushParms& p) {
        return CDbBrushPathLook::Create(Text(u"bc_Pencil"), Text(u"mine"), user ? Text(user) : nullptr, p, 0);
    };
    const TRkPtr<CDbBrushPathLook> a = make(u"A", parms);
    EXPECT_TRUE(a->IsEqual(a.Get()));
    EXPECT_TRUE(a->IsEqual(make(u"A", parms).Get()));
    EXPECT_FALSE(a->IsEqual(make(u"B", parms).Get()));
    EXPECT_FALSE(a->IsEqual(make(nullptr, parms).Get()));
    CDbBrushParms hidden = parms;
    // Writes the amount directly, without setting its bit in presentMask. The comparison must
    // therefore depend on the mask and not on the raw bytes.
    hidden.sensitivities[CDbBrushParms::kHue].random = 99;
    EXPECT_TRUE(a->IsEqual(make(u"A", hidden).Get())) << "an amount whose bit is clear is not compared";
    CDbBrushParms wider = parms;
    wider.spacing = 151;
    EXPECT_FALSE(a->IsEqual(make(u"A", wider).Get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
}

// Builds a rotation with a uniform scale for row vectors: (1, 0) goes to scale * (cos, sin), and a
// translation would sit in the third row, as in the shift matrix below. A positive angle adds to
// the tip angle.
CMatrix3x3 Rotation(double degrees, double scale) {
    const double r = degrees * M_PI / 180.0;
    return CMatrix3x3(scale * std::cos(r), scale * std::sin(r), 0, -scale * std::sin(r), scale * std::cos(r), 0, 0,
                      0, 1);
}

// A tip of diameter 13 at 10 degrees copied through the model's matrices.
// The angle goes through TransformAngle rounded and brought into 0 .. 359;
// the diameter through TransformLength rounded, held to 1 .. 65535. The
// matrix's TransformAngle answers whole degrees, so 2.52 degrees is 2.
TEST(BrushLookOps, CloneTransformed) {
    CDbBrushParms parms;
    parms.SetSoftRoundedDefaults();
    parms.tip.angle = 10;
    const TRkPtr<CDbBrushPathLook> look =
        CDbBrushPathLook::Create(Text(u"bc_Basic"), Text(u"n"), Text(u"u"), parms, 1);
    const CMatrix3x3 scale2(2, 0, 0, 0, 2, 0, 0, 0, 1);
    const CMatrix3x3 shift(1, 0, 0, 0, 1, 0, 5, 7, 1);
    const CMatrix3x3 turn = Rotation(-40, 1);
    const CMatrix3x3 turnScale = Rotation(-40, 2);
    const CMatrix3x3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
    const CMatrix3x3 tiny(0.03, 0, 0, 0, 0.03, 0, 0, 0, 1);
    const CMatrix3x3 squash(2, 0, 0, 0, 0.5, 0, 0, 0, 1);
    const CMatrix3x3 mirror(-1, 0, 0, 0, 1, 0, 0, 0, 1);
    // Rows with self set expect the very same object back, so their diameter and angle are left at
    // 0 and not read. Bit 1 of the flags asks for the transform; with flags 0 even a scale of 2
    // returns the look itself. With flags 9, bit 8 is set too and gives a separate copy even when
    // nothing changes.
    const struct {
        const char* why;
        const CMatrix3x3* matrix;
        uint32_t flags;
        bool self;
        uint16_t diameter, angle;
    } kCases[] = {{"flags 0", &scale2, 0, true, 0, 0},
                  {"flags 1, no matrix", nullptr, 1, true, 0, 0},
                  {"flags 1, translation", &shift, 1, true, 0, 0},
                  {"flags 9, no matrix", nullptr, 9, false, 13, 10},
                  {"flags 9, translation", &shift, 9, false, 13, 10},
                  {"scale 2", &scale2, 1, false, 26, 10},
                  {"scale 2, rotation -40", &turnScale, 1, false, 26, 330},
                  {"rotation -40: 10 -> -30 -> 330", &turn, 1, false, 13, 330},
                  {"rotation 90", &quarter, 1, false, 13, 100},
                  {"scale 0.03: 13 -> 0 -> 1", &tiny, 1, false, 1, 10},
                  {"2 x 0.5: area and length kept, 2.52 degrees", &squash, 1, false, 13, 2},
                  {"mirror", &mirror, 1, false, 13, 170}};
    // The squash has determinant 1, so 13 stays 13, while its angle becomes atan(tan 10 * 0.5 /
    // 2), about 2.52 degrees, and is cut to 2. The mirror turns 10 into 180 - 10 = 170. At scale
    // 0.03 the diameter is 0.39, which rounds to 0 and is raised to 1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<IDbLook> copy = look->CloneTransformed(c.matrix, c.flags);
        if (c.self) {
            // The look is cast to IDbLook so that both sides are pointers to the same base;
            // identity is what is tested, not equal contents.
            EXPECT_EQ(copy.Get(), static_cast<IDbLook*>(look.Get()));
            continue;
        }
        ASSERT_NE(copy.Get(), static_cast<IDbLook*>(look.Get()));
        const CDbBrushParms got = ParmsOf(*copy);
        EXPECT_EQ(got.tip.diameter, c.diameter);
        EXPECT_EQ(got.tip.angle, c.angle);
        // The source was created with flag 1, so a transformed copy does not inherit the read-only
        // state, though it does keep the user name.
        EXPECT_EQ(FlagOf(*copy), 0);
        EXPECT_EQ(copy->GetUserName().Get(), Text(u"u").Get());
        // Spacing is per mille of the diameter, so it already follows the scale and must not be
        // scaled again.
        EXPECT_EQ(got.spacing, 60);
    }
    const CMatrix3x3 huge(10000, 0, 0, 0, 10000, 0, 0, 0, 1);
    // 13 * 10000 is 130000, more than the 16-bit field holds, so it must be limited before it is
    // stored; plain narrowing would leave 64464.
    EXPECT_EQ(ParmsOf(*look->CloneTransformed(&huge, 1)).tip.diameter, 65535);

    // An angle that follows the pen is turned per stamp, not in the copy.
    parms.SetSensitivity(CDbBrushParms::kAngle, CDbBrushSensitivity::kHorizontal, 500);
    const TRkPtr<CDbBrushPathLook> varying = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
    EXPECT_EQ(ParmsOf(*varying->CloneTransformed(&turn, 1)).tip.angle, 10);
    // 2 per mille is a zero byte: no sensitivity, so the angle turns.
    parms.SetSensitivity(CDbBrushParms::kAngle, CDbBrushSensitivity::kHorizontal, 2);
    // The record is reused, and the second SetSensitivity replaces the 500 in the same field. The
    // angle then turns as in the table: 10 - 40 is -30, brought to 330.
    const TRkPtr<CDbBrushPathLook> still = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
    EXPECT_EQ(ParmsOf(*still->CloneTransformed(&turn, 1)).tip.angle, 330);
}

TEST(BrushLookOps, AnswersFromTheRecord) {
    CDbBrushParms parms;
    parms.SetSoftRoundedDefaults();
    TRkPtr<CDbBrushPathLook> look = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
    EXPECT_FALSE(look->IsFill());
    EXPECT_FALSE(look->HasTimeFlow());
    EXPECT_TRUE(look->IsAntiAliased());
    EXPECT_FALSE(look->NeedsFullRender());
    // The outset is half the tip extent: 13 / 2 here, and 16 / 2 = 8 for the square tip further
    // down.
    EXPECT_EQ(look->GetOutset(), 6.5) << "extent 13";
    EXPECT_FALSE(look->ReplaceColor(0, nullptr));
    EXPECT_FALSE(look->SnapColorsToWebSafe(true));

    parms.timeFlow = 1;
    parms.antiAliased = 0;
    parms.edgeEffect = 2;
    parms.tip.flags = 0;
    parms.tip.diameter = 10;
    look = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
    EXPECT_TRUE(look->HasTimeFlow());
    EXPECT_FALSE(look->IsAntiAliased()) << "pixel stepping without anti-aliasing";
    EXPECT_TRUE(look->NeedsFullRender());
    EXPECT_EQ(look->GetOutset(), 8.0) << "square extent 16";
    parms.pixelStepping = 0;
    // antiAliased is still 0 here. Hard edges need both pixel stepping and a cleared antiAliased,
    // so clearing pixelStepping alone is enough to turn the answer to true.
    EXPECT_TRUE(CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0)->IsAntiAliased());
}

// A stroke inside the path paints within the contours' own bounds.
TEST(BrushLookOps, InsideStrokeBoundsAreTheContours) {
    const TRkPtr<CDbBrushPathLook> look = CDbBrushPathLook::CreateSoftRounded(nullptr);
    const TRkPtr<CContourList> contours = CContourList::CreateWithStamp(nullptr);
    contours->MoveTo({-3.5f, 2.0f});
    contours->LineTo({40.0f, 2.0f});
    contours->LineTo({40.0f, 17.25f});
    // The starting rectangle shows that the bounds are replaced, not merged: a union with it would
    // leave top at 0 instead of 2.
    FRect rect = {0, 0, 1, 1};
    // Placement 0 is the inside stroke, which adds no outset. With the 6.5 of the soft rounded tip
    // the left edge would be -10 instead of -3.5.
    look->GetPaintBounds(*contours, rect, 0);
    EXPECT_EQ(rect.left, -3.5f);
    EXPECT_EQ(rect.top, 2.0f);
    EXPECT_EQ(rect.right, 40.0f);
    EXPECT_EQ(rect.bottom, 17.25f);
}

}  // namespace
