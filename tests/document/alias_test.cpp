/*
 * Checks how an instance of a master turns document frames into copies of that master, where each
 * copy is placed, and when its cached bounds and images are kept or dropped. The tests build
 * masters through the fixture, bind instances directly or by name through the database, and
 * compare the results with tables worked by hand. Frame tests put the instance into a cel and make
 * the document current before asking for frames, because the start frame comes from there. The
 * draw counter shows whether a result was drawn anew or reused. The last test covers masters that
 * contain themselves.
 */
#include "document/alias.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/alias_support.h"
#include "document/bounds_support.h"
#include "document/layer.h"
#include "document/look/effect_vector.h"
#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"

namespace {

// Where copy t of an animation puts master point p, worked point by point:
// rotate by rotation * t degrees about (0, 0), scale by
// s = t * scale% + (1 - t), move by -origin, place by x -> k x + (tx, ty),
// then move by offset * t.
struct Placement {
    double k, tx, ty;
};
// Works in double and narrows to float only at the end. For p = (1, 0), rotation 90, scale 50, t =
// 1, origin (0, 0), no placement and offset (10, 6): the rotation gives (0, 1), s = 0.5 gives (0,
// 0.5), and the offset gives (10, 6.5).
FPoint ByHand(FPoint p, FPoint origin, Placement placed, FPoint offset, int32_t rotation, double scalePercent,
              double t) {
    const double angle = rotation * t * 3.141592653589793 / 180.0;
    const double rx = p.x * std::cos(angle) - p.y * std::sin(angle);
    const double ry = p.x * std::sin(angle) + p.y * std::cos(angle);
    const double s = t * scalePercent / 100.0 + (1.0 - t);
    const double x = (rx * s - origin.x) * placed.k + placed.tx + offset.x * t;
    const double y = (ry * s - origin.y) * placed.k + placed.ty + offset.y * t;
    return {float(x), float(y)};
}

// The translation sits in the last row, the m20 and m21 that other code here reads back as the x
// and y move.
CMatrix3x3 PlacementMatrix(const Placement& placed) {
    return CMatrix3x3(placed.k, 0, 0, 0, placed.k, 0, placed.tx, placed.ty, 1);
}

class AliasTransform : public AliasFixture {};

TEST_F(AliasTransform, CopiesFollowTheTweenArithmetic) {
    // For animations t is min(copy, span - 1) / (span - 1): copy 2 of span 5 gives 2 / 4, copy 1
    // of span 4 gives 1 / 3, and copy 9 of span 5 is held at 1. The last two rows use other kinds,
    // where t stays 0 although the same tween is set.
    constexpr struct {
        int32_t kind, span;
        FPoint origin;
        Placement placed;
        FPoint offset;
        int32_t rotation;
        double scale;
        int32_t copy;
        double t;  // the tween fraction the copy is expected to stand at
        const char* why;
    } kCases[] = {
        {2, 5, {0, 0}, {1, 0, 0}, {40, 0}, 0, 100, 0, 0.0, "copy 0 is the plain placement"},
        {2, 5, {0, 0}, {1, 0, 0}, {40, 0}, 0, 100, 2, 0.5, "copy 2 of 5 is half way: +20"},
        {2, 5, {0, 0}, {1, 0, 0}, {40, 0}, 0, 100, 4, 1.0, "the last copy has the full offset"},
        {2, 5, {0, 0}, {1, 0, 0}, {40, 0}, 0, 100, 9, 1.0, "a copy past the last is the last"},
        {2, 2, {0, 0}, {1, 0, 0}, {10, 6}, 90, 50, 1, 1.0, "span 2: copy 1 is already the full tween"},
        {2, 3, {0, 0}, {1, 0, 0}, {0, 0}, 0, 0, 1, 0.5, "scale 0, span 3: copy 1 at s = 0.5"},
        {2, 3, {0, 0}, {1, 0, 0}, {0, 0}, 0, 0, 2, 1.0, "scale 0, span 3: copy 2 at s = 0"},
        {2, 3, {10, 5}, {2, 100, 50}, {30, -12}, 90, 200, 2, 1.0, "origin, scaled placement, rotation"},
        {2, 4, {10, 5}, {2, 100, 50}, {30, -12}, 45, 150, 1, 1.0 / 3, "a third of the way"},
        {0, 5, {10, 5}, {2, 100, 50}, {30, -12}, 45, 150, 3, 0.0, "a plain symbol ignores the tween"},
        {1, 5, {10, 5}, {2, 100, 50}, {30, -12}, 45, 150, 3, 0.0, "a button ignores the tween"},
    };
    // The points cover the origin, both axes, a negative fraction and a larger value, so a swapped
    // axis or a wrong sign in the rotation shows. In the row with scale 200 and rotation 90, (1,
    // 0) turns to (0, 1), doubles to (0, 2), becomes (-10, -3) less the origin, (80, 44) when
    // placed, and (110, 32) after the offset.
    const FPoint points[] = {{0, 0}, {1, 0}, {0, 1}, {-7.5f, 13}, {40, -20}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbMaster> master = MasterAt(c.kind, c.origin);
        const CMatrix3x3 placement = PlacementMatrix(c.placed);
        TRkPtr<CDbAlias> alias = Bound(*master, &placement);
        Tween(*alias, c.span, c.offset, c.rotation, c.scale);
        CMatrix3x3 matrix;
        alias->GetCopyTransform(matrix, c.copy);
        for (const FPoint& p : points) {
            FPoint got;
            matrix.TransformPoint(p, got);
            const FPoint want = ByHand(p, c.origin, c.placed, c.offset, c.rotation, c.scale, c.t);
            // The tolerance is needed because both sides end in float and the rotation goes
            // through sine and cosine.
            EXPECT_NEAR(got.x, want.x, 1e-3) << p.x << "," << p.y;
            EXPECT_NEAR(got.y, want.y, 1e-3) << p.x << "," << p.y;
        }
    }
}

// The offset is added after the placement and is not scaled by it: with placement scale 2 the end
// is still (100 + 30, 50 - 12) = (130, 38). Rotation and scale stay at their neutral defaults, so
// only the offset separates the two points.
TEST_F(AliasTransform, TheTweenEndPointsAreTheOriginPlacedAndMoved) {
    TRkPtr<CDbMaster> master = MasterAt(CDbMaster::kAnimation, {10, 5});
    const CMatrix3x3 placement = PlacementMatrix({2, 100, 50});
    TRkPtr<CDbAlias> alias = Bound(*master, &placement);
    Tween(*alias, 3, {30, -12});
    FPoint start;
    FPoint end;
    alias->GetTweenEndPoints(&start, &end);
    // (10, 5) - origin = (0, 0), placed at (100, 50).
    EXPECT_EQ(start.x, 100.0f);
    EXPECT_EQ(start.y, 50.0f);
    EXPECT_EQ(end.x, 130.0f);
    EXPECT_EQ(end.y, 38.0f);
}

class AliasSettings : public AliasFixture {};

TEST_F(AliasSettings, CreationValuesAndBadNames) {
    EXPECT_EQ(CodeOf([&] { CDbAlias::Create(nullptr, nullptr, 0, nullptr); }), EBadParam::kCode);
    TRkPtr<CDbAlias> alias = CDbAlias::Create(NewUniqueName(), nullptr, 0, nullptr);
    // Each output starts at a value other than the expected one, so a getter that leaves it
    // unwritten fails the checks below.
    int32_t span = 0;
    FPoint offset = {1, 1};
    int32_t rotation = 1;
    double scale = 0;
    uint8_t start = 0;
    uint8_t end = 0;
    alias->GetInstanceSettings(&span, &offset, &rotation, &scale, &start, &end);
    EXPECT_EQ(span, 1);
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(scale, 100.0);
    EXPECT_EQ(start, 255);
    EXPECT_EQ(end, 255);
    EXPECT_EQ(alias->GetMasterOrigin().x, -32000.0f);
    EXPECT_EQ(alias->GetKind(), CDbAlias::kPlainSymbol);
    EXPECT_EQ(alias->FrameToCopy(0), -1) << "unbound: nothing to show";
    FRect bounds;
    alias->GetBounds(CDbElement::kOwnBounds, bounds);
    EXPECT_TRUE(UGeom::RectIsInverted(bounds));
    // A valid rectangle goes in, so the inverted result must have been written by GetBounds and
    // cannot be left over from the call before.
    bounds = {1, 2, 3, 4};
    alias->GetBounds(CDbElement::kEffectBounds, bounds);
    EXPECT_TRUE(UGeom::RectIsInverted(bounds)) << "unbound: nothing to unite, not even the fallback";
}

// Spans below 1 become 1 and spans above kMaxFrameSpan become that limit, so -4 and 0 both read
// back as 1. The value is held when it is set, which is why reading it back shows the change.
TEST_F(AliasSettings, TheSpanIsHeldToOneAndTheFrameLimit) {
    constexpr struct { int32_t given, want; } kCases[] = {
        {-4, 1}, {0, 1}, {1, 1}, {7, 7}, {CDbAlias::kMaxFrameSpan, CDbAlias::kMaxFrameSpan},
        {2000000000, CDbAlias::kMaxFrameSpan}};
    TRkPtr<CDbAlias> alias = CDbAlias::Create(NewUniqueName(), nullptr, 0, nullptr);
    for (const auto& c : kCases) {
        Tween(*alias, c.given);
        int32_t span = 0;
        // Null is accepted for the settings the caller does not want.
        alias->GetInstanceSettings(&span, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(span, c.want) << c.given;
    }
}

// The stored mode is not a plain truth test: 7 becomes 0 while -1 becomes 1. The instance starts
// in mode 1, so the second and fourth steps (7 after 0, -1 after 1) leave the stored value as it
// was, and the caches must go even then.
TEST_F(AliasSettings, VarXformModeKeepsOnlyZeroOrOneAndAlwaysDropsTheCaches) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    TRkPtr<CDbAlias> alias = Bound(*master);
    for (const auto& [mode, want] : {std::pair{0, 0}, {7, 0}, {1, 1}, {-1, 1}}) {
        // Asking for a copy builds the frame bounds again after the previous pass dropped them, so
        // each pass has something to lose.
        ASSERT_EQ(alias->FrameToCopy(0), 0);
        ASSERT_TRUE(alias->HasFrameBounds());
        alias->SetVarXformMode(mode);
        EXPECT_EQ(alias->GetVarXformMode(), want) << mode;
        EXPECT_FALSE(alias->HasFrameBounds()) << mode;
        EXPECT_FALSE(alias->HasFrameImages()) << mode;
    }
}

TEST_F(AliasSettings, AButtonsEffectiveLinksAreItsOwn) {
    TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
    TRkPtr<CDbMaster> plain = MasterAt(CDbMaster::kPlainSymbol, {0, 0});
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    behaviours->Append(CAliasBehavior::Create(1));
    behaviours->Append(CAliasBehavior::Create(2));
    const TRkPtr<CRkString> first = CRkString::FromLiteral(u"first");
    const TRkPtr<CRkString> file = CRkString::FromLiteral(u"file");
    // Both instances get exactly the same texts, behaviours and flag, so any difference below
    // comes from the master's kind alone.
    for (CDbMaster* master : {button.Get(), plain.Get()}) {
        const bool isButton = master == button.Get();
        SCOPED_TRACE(isButton ? "button" : "plain");
        TRkPtr<CDbAlias> alias = Bound(*master);
        alias->SetFirstText(first);
        alias->SetSliceFileName(file);
        alias->SetBehaviors(behaviours);
        alias->SetExclusiveFlag(1, 1);
        // The plain getters return what was set whatever the kind; the effective ones return it
        // for a button and nothing for a plain symbol. These checks compare pointers, so an equal
        // copy would not pass.
        EXPECT_EQ(alias->GetFirstText().Get(), first.Get());
        EXPECT_EQ(alias->GetBehaviors().Get(), behaviours.Get()) << "the vector itself is kept";
        EXPECT_EQ(alias->GetEffectiveFirstText().Get(), isButton ? first.Get() : nullptr);
        EXPECT_EQ(alias->GetEffectiveSliceFileName().Get(), isButton ? file.Get() : nullptr);
        EXPECT_EQ(alias->GetEffectiveBehaviors().Get(), isButton ? behaviours.Get() : nullptr);
        EXPECT_EQ(alias->GetEffectiveExclusiveFlag(), isButton);
        EXPECT_FALSE(alias->GetEffectiveSecondText());
        uint8_t isSet = 0;
        uint8_t value = 0;
        alias->GetExclusiveFlag(&isSet, &value);
        EXPECT_EQ(isSet, 1);
        EXPECT_EQ(value, 1);
        // A button: 2 own and 2 effective, nothing inherited. A plain
        // symbol: 2 own and none effective, so effective k is own k + 2.
        EXPECT_EQ(alias->ToOwnBehaviorIndex(0), isButton ? 0 : 2);
        EXPECT_FALSE(alias->IsInheritedBehavior(0));
        // For the button the bound is 2 - 2 = 0, and -1 is below it. For the plain symbol it is 0
        // - 2 = -2, and -1 is not below that.
        EXPECT_EQ(alias->IsInheritedBehavior(-1), isButton) << "index < effective - own";
    }
}

// With flags 0 the clone gets its own behaviour objects, another slice name object and a cleared
// exclusive flag. With kCloneTranslatedPartial it keeps the same objects and the flag. The
// comparisons are by pointer, because a cloned behaviour has the same frame number and would look
// equal by value.
TEST_F(AliasSettings, ClonesWithoutSharingDropTheExclusiveFlagAndCloneBehaviours) {
    TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
    TRkPtr<CDbAlias> alias = Bound(*button);
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    TRkPtr<CAliasBehavior> behaviour = CAliasBehavior::Create(3);
    behaviours->Append(behaviour);
    alias->SetBehaviors(behaviours);
    alias->SetExclusiveFlag(1, 1);
    for (const bool share : {false, true}) {
        SCOPED_TRACE(share);
        TRkPtr<CDbAlias> clone =
            RkCast<CDbAlias>(alias->CloneTransformed(nullptr, share ? CDbElement::kCloneTranslatedPartial : 0));
        ASSERT_TRUE(clone && clone->GetBehaviors());
        uint8_t isSet = 0;
        uint8_t value = 0;
        clone->GetExclusiveFlag(&isSet, &value);
        EXPECT_EQ(isSet, share ? 1 : 0);
        EXPECT_EQ(value, share ? 1 : 0);
        EXPECT_EQ(clone->GetBehaviors()->GetAt(0).Get() == behaviour.Get(), share);
        EXPECT_EQ(clone->GetSliceName().Get() == alias->GetSliceName().Get(), share);
        EXPECT_EQ(clone->GetEffectiveExclusiveFlag(), share);
    }
}

class AliasFrames : public AliasFixture {};

// The copy is (frame - start) modulo the master's frame count: with start 5 and three frames,
// frame 8 gives 3 % 3 = 0 and frame 9 gives 4 % 3 = 1. Frames before the start show nothing and
// give -1.
TEST_F(AliasFrames, APlainSymbolRepeatsItsMasterFromItsStartFrame) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed, kAliasBlue, kAliasRed}, {0, 0, 4, 4});
    m_root->SetFrameCount(10);
    TRkPtr<CDbAlias> alias = Bound(*master);
    Put(*CelOf(*m_root, 0, 5), alias);
    // The start frame is looked up in the current document, so this has to come before the
    // queries; without it the start would read as 0.
    MakeCurrent();
    EXPECT_EQ(alias->GetStartFrame(), 5);
    constexpr struct { int32_t frame, want; } kCases[] = {{5, 0}, {6, 1}, {7, 2}, {8, 0}, {9, 1}, {4, -1}, {0, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(alias->FrameToCopy(c.frame), c.want) << c.frame;
    EXPECT_EQ(alias->FrameToCopy(-1), 0) << "-1 asks for the first copy";
}

// The cel's place on a shared layer gives no start of its own, so counting begins at frame 0 and
// frame 4 over three master frames gives 4 % 3 = 1.
TEST_F(AliasFrames, OnASharedLayerTheStartIsZero) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed, kAliasBlue, kAliasRed}, {0, 0, 4, 4});
    m_root->SetFrameCount(10);
    TRkPtr<CDbLayer> shared = CDbLayer::Create(nullptr, 1, 0);
    m_root->AddLayer(shared);
    TRkPtr<CDbAlias> alias = Bound(*master);
    Put(*shared->GetCel(0), alias);
    MakeCurrent();
    EXPECT_EQ(alias->GetStartFrame(), 0);
    EXPECT_EQ(alias->FrameToCopy(4), 1);
}

// Two different cases give the same answer: first there is no current document at all, then there
// is one but the instance was never put into any of its cels.
TEST_F(AliasFrames, OutsideADocumentTheStartIsZero) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kAnimation, {kAliasRed}, {0, 0, 4, 4});
    TRkPtr<CDbAlias> alias = Bound(*master);
    EXPECT_EQ(alias->GetStartFrame(), 0);
    MakeCurrent();
    EXPECT_EQ(alias->GetStartFrame(), 0) << "a document that does not hold it";
}

// For a button the argument is a state from 0 to 3 and is returned as it is, even though the
// instance sits at frame 7 and its master has content only on frame 0. Unlike for a plain symbol,
// -1 is refused here and does not stand for the first copy.
TEST_F(AliasFrames, AButtonShowsTheStateAskedForWhateverTheFrame) {
    TRkPtr<CDbMaster> master = MasterAt(CDbMaster::kButton, {0, 0});
    master->AddElementsAsLayer(CCountingSolid::Create({0, 0, 4, 4}, kAliasRed, &draws), 0);
    m_root->SetFrameCount(10);
    TRkPtr<CDbAlias> alias = Bound(*master);
    Put(*CelOf(*m_root, 0, 7), alias);
    MakeCurrent();
    EXPECT_EQ(alias->GetStartFrame(), 0) << "only plain symbols and animations have a start";
    for (int32_t state = 0; state < 4; ++state)
        EXPECT_EQ(alias->FrameToCopy(state), state);
    EXPECT_EQ(alias->FrameToCopy(4), -1);
    EXPECT_EQ(alias->FrameToCopy(-1), -1);
}

TEST_F(AliasFrames, AnAnimationCoversItsSpanAndFadesAlongIt) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kAnimation, {kAliasRed}, {0, 0, 4, 4});
    m_root->SetFrameCount(8);
    TRkPtr<CDbAlias> alias = Bound(*master);
    Tween(*alias, 4, {0, 0}, 0, 100, 255, 0);
    Put(*CelOf(*m_root, 0, 2), alias);
    MakeCurrent();
    // The end frame is exclusive: start 2 plus span 4 gives 6, and the last frame shown is 5. An
    // animation does not repeat beyond its span as a plain symbol does.
    EXPECT_EQ(alias->GetEndFrame(), 6);
    // Opacity (1 - t) 255 + t 0 with t = copy / 3, rounded half away.
    constexpr struct { int32_t frame, copy, opacity; } kCases[] = {
        {1, -1, 255}, {2, 0, 255}, {3, 1, 170}, {4, 2, 85}, {5, 3, 0}, {6, -1, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(alias->FrameToCopy(c.frame), c.copy);
        CRenderParams params = MakeParams(nullptr, {0, 0, 10, 10});
        params.SetFrameIndex(c.frame);
        // Only frames inside the span are asked for their opacity here. The frame after the span
        // behaves differently for the two calls: it has no copy, yet its opacity wraps around, as
        // checked below.
        if (c.copy >= 0) {
            EXPECT_EQ(alias->GetCompositeOpacity(&params), c.opacity);
        }
    }
    CRenderParams past = MakeParams(nullptr, {0, 0, 10, 10});
    past.SetFrameIndex(6);
    // Copy offset 4 counts modulo the span: copy 0 again.
    EXPECT_EQ(alias->GetCompositeOpacity(&past), 255);
    alias->SetOpacity(100);
    EXPECT_EQ(alias->GetCompositeOpacity(nullptr), 100) << "without params the element's opacity";
}

class AliasMoves : public AliasFixture {};

// Moves round to whole units with halves going away from zero, so (2.5, -2.5) becomes (3, -3). The
// cached bounds and images move along with the transform, so the master's content is not drawn a
// second time.
TEST_F(AliasMoves, TheTransformMovesByWholeUnitsWithItsImages) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    TRkPtr<CDbAlias> alias = Bound(*master);
    FRect before;
    alias->GetBounds(CDbElement::kOwnBounds, before);
    ExpectFRect(before, {0, 0, 4, 4});
    alias->Offset(2.5, -2.5, 0);
    CMatrix3x3 transform;
    alias->GetTransform(transform);
    EXPECT_EQ(transform.m20, 3.0);
    EXPECT_EQ(transform.m21, -3.0);
    FRect after;
    alias->GetBounds(CDbElement::kOwnBounds, after);
    ExpectFRect(after, {3, -3, 7, 1});
    TRkPtr<CDbImage> image = alias->RenderMaskedImage(nullptr, 0, nullptr, false);
    ASSERT_TRUE(image);
    // (3, -3) is where the solid's top left pixel, first drawn at (0, 0), stands after the move.
    EXPECT_EQ(image->GetPixel(3, -3), kAliasRed);
    EXPECT_EQ(draws, 1) << "moved, not drawn again";

    // Both parts round to 0, so nothing moves and the very same image object must come back. Small
    // moves are not added up: 0.4 is lost, not kept for the next call.
    alias->Offset(0.4, 0.3, 0);
    alias->GetTransform(transform);
    EXPECT_EQ(transform.m20, 3.0);
    EXPECT_EQ(transform.m21, -3.0);
    alias->GetBounds(CDbElement::kOwnBounds, after);
    ExpectFRect(after, {3, -3, 7, 1});
    EXPECT_EQ(alias->RenderMaskedImage(nullptr, 0, nullptr, false).Get(), image.Get()) << "the copies stay";
}

class AliasMasters : public AliasFixture {};

TEST_F(AliasMasters, CreateAliasPlacesAndBindsAnInstance) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kAnimation, {kAliasRed, kAliasBlue}, {0, 0, 4, 4}, {3, 4});
    // Opacity and blend mode get different values here, so the checks below would notice if the
    // two were swapped.
    TRkPtr<CDbAlias> alias = master->CreateAlias(1, 2, 128, nullptr, 0);
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->GetBoundMaster().Get(), master.Get());
    EXPECT_EQ(alias->GetMasterName().Get(), master->GetUniqueName().Get());
    EXPECT_EQ(alias->GetKind(), CDbAlias::kAnimation);
    EXPECT_EQ(alias->GetOpacity(), 128);
    EXPECT_EQ(alias->GetBlendMode(), 2);
    EXPECT_EQ(alias->GetVarXformMode(), 0);
    int32_t span = 0;
    alias->GetInstanceSettings(&span, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(span, 2) << "a master of several frames gives its frame count";
    // Placed at the origin: translation (3, 4) after the shift by (-3, -4).
    CMatrix3x3 matrix;
    alias->GetCopyTransform(matrix, 0);
    EXPECT_TRUE(matrix.IsIdentity());
}

// The instance is created with only the master's name. It must already be in a cel of the root
// when the changes are passed on, since that pass finds the document's instances and binds each to
// the master of that name.
TEST_F(AliasMasters, PassingOnMasterChangesBindsTheDocumentsInstances) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kAnimation, {kAliasRed, kAliasBlue}, {0, 0, 4, 4});
    m_root->SetFrameCount(4);
    TRkPtr<CDbAlias> alias = CDbAlias::Create(master->GetUniqueName(), nullptr, 1, nullptr);
    Tween(*alias, 3);
    Put(*CelOf(*m_root, 0, 1), alias);
    TRkPtr<CDbDatabase> database = CDbDatabase::Create(m_root);
    UDbEngine::SetCurrentDocument(database);
    database->PropagateMasterChanges(1);
    EXPECT_EQ(alias->GetBoundMaster().Get(), master.Get());
    EXPECT_EQ(alias->GetKind(), CDbAlias::kAnimation);
    EXPECT_EQ(alias->GetMasterFrameCount(), 2);
    EXPECT_TRUE(alias->HasFrameBounds()) << "the database's flag builds at once";
    EXPECT_EQ(draws, 2) << "span 3 over 2 frames: copy 2 reuses copy 0";
    // The instance starts at frame 1 with span 3, so frames 1 to 3 show copies 0 to 2 and frame 0
    // lies before it.
    EXPECT_EQ(alias->FrameToCopy(0), -1);
    EXPECT_EQ(alias->FrameToCopy(3), 2);
}

// Covers a master that holds an instance of itself and two masters that hold each other. Binding
// to any of the three is refused: the instance stays without a master, has no copies and renders
// no image. The inner instances are created with a name only, so the circle has to be found by
// following names.
TEST_F(AliasMasters, AMasterHoldingItselfIsRefusedAndNothingRecurses) {
    TRkPtr<CDbMaster> direct = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    direct->AddElementsAsLayer(CDbAlias::Create(direct->GetUniqueName(), nullptr, 1, nullptr), 0);
    TRkPtr<CDbMaster> first = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    TRkPtr<CDbMaster> second = FramesMaster(CDbMaster::kPlainSymbol, {kAliasBlue}, {0, 0, 4, 4});
    first->AddElementsAsLayer(CDbAlias::Create(second->GetUniqueName(), nullptr, 1, nullptr), 0);
    second->AddElementsAsLayer(CDbAlias::Create(first->GetUniqueName(), nullptr, 1, nullptr), 0);
    for (CDbMaster* master : {direct.Get(), first.Get(), second.Get()}) {
        TRkPtr<CDbAlias> alias = Bound(*master);
        EXPECT_FALSE(alias->GetBoundMaster());
        EXPECT_EQ(alias->FrameToCopy(0), -1);
        EXPECT_FALSE(alias->RenderMaskedImage(nullptr, 0, nullptr, false));
    }
    TRkPtr<CDbMaster> plain = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    // The holder's instance of another master is fine, because following it never leads back to
    // the holder.
    TRkPtr<CDbMaster> holder = FramesMaster(CDbMaster::kPlainSymbol, {kAliasBlue}, {10, 0, 14, 4});
    holder->AddElementsAsLayer(Bound(*plain), 0);
    EXPECT_TRUE(Bound(*holder)->GetBoundMaster()) << "nesting without a circle binds";
    TRkPtr<CDbMaster> user = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    // The inner instance is refused, as its master is part of a circle, but the user master is not
    // on that circle and still binds. Refusal therefore stops at the circle and does not spread to
    // masters that merely contain one of its members.
    user->AddElementsAsLayer(Bound(*second), 0);
    TRkPtr<CDbAlias> outer = Bound(*user);
    EXPECT_TRUE(outer->GetBoundMaster()) << "holding a circle's instance is no circle";
    TRkPtr<CDbImage> image = outer->RenderMaskedImage(nullptr, 0, nullptr, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(0, 0), kAliasRed) << "its own content draws; the refused instance nothing";
}

}  // namespace
