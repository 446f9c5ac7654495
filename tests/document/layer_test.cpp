/*
 * Checks how a layer keeps its cels, its frame states and its frame count in step. A per-frame
 * layer owns one cel for each frame, while a shared layer has one cel that serves them all, so the
 * same call can change the counts differently. Most tests build a layer with LayerWithFrames, make
 * one change and compare ShapeOf, which also shows that a refused call left nothing half done. Cel
 * ids tell whether a cel was taken in or let go: it is numbered on entering a layer and goes back
 * to 0 on leaving.
 */
#include "document/layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/element_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/result_codes.h"
#include "framework/geometry/matrix.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

constexpr uint32_t kPerFrame = 1;
constexpr uint32_t kShared = 0;

TRkPtr<CDbLayer> NewLayer(uint32_t celPerFrame, int32_t kind = CDbLayer::kNormalLayer) {
    return CDbLayer::Create(CRkString::FromLiteral(u"Layer"), kind, celPerFrame);
}

// A cel holding one fake element with the tag.
TRkPtr<CDbCel> CelWith(int32_t tag) {
    // The new cel belongs to no layer yet, so its id stays 0 until a layer accepts it.
    return CDbCel::Create(CVector::CreateWithObject(CFakeElement::Create({}, tag)).Get());
}

// The layer with frames frames, each with a new empty cel (per-frame) or the
// one cel of a shared layer.
TRkPtr<CDbLayer> LayerWithFrames(uint32_t celPerFrame, int32_t frames) {
    // A new layer has neither cels nor states; SetFrameCount creates both.
    TRkPtr<CDbLayer> layer = NewLayer(celPerFrame);
    layer->SetFrameCount(frames);
    return layer;
}

// Gives one entry for each stored state, not for each counted frame, so comparing with a list also
// checks how many states there are.
std::vector<bool> Visibility(const CDbLayer& layer) {
    std::vector<bool> states;
    for (int32_t i = 0; i < layer.GetFrameStates()->GetCount(); ++i)
        states.push_back(layer.IsVisibleInFrame(i));
    return states;
}

// Counts the layer's shape: cels, frame states, frame count.
struct Shape {
    // Three separate numbers, because they may differ: three frames give {3, 3, 3} in a per-frame
    // layer and {1, 3, 3} in a shared one, and cutting to no frames gives {1, 0, 0}.
    int32_t cels, states, frames;
    bool operator==(const Shape&) const = default;
};
Shape ShapeOf(const CDbLayer& layer) {
    return {layer.GetCelCount(), layer.GetFrameStates()->GetCount(), layer.GetFrameCount()};
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shape.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Shape& shape, std::ostream* out) {
    *out << "{cels " << shape.cels << ", states " << shape.states << ", frames " << shape.frames << "}";
}

class LayerTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so a fake element still alive here is held
    // by something that should have released it.
    void TearDown() override { EXPECT_EQ(CFakeElement::LiveCount(), m_liveBefore); }
    // Read when the fixture is constructed, before the test body makes any element. Comparing with
    // this number keeps elements from elsewhere out of the check.
    int32_t m_liveBefore = CFakeElement::LiveCount();
};

class LayerCreation : public LayerTest {};

TEST_F(LayerCreation, StartsWithoutCelsOrFrames) {
    TRkPtr<CDbLayer> layer = CDbLayer::Create(CRkString::FromLiteral(u"Web"), CDbLayer::kWebLayer, kShared);
    // Even a shared layer starts without its cel; that arrives with the first frame or a call to
    // SetFrameCount.
    EXPECT_EQ(ShapeOf(*layer), (Shape{0, 0, 0}));
    EXPECT_EQ(layer->GetKind(), CDbLayer::kWebLayer);
    EXPECT_EQ(layer->HasCelPerFrame(), kShared);
    // Both calls with the same text give the same string object, which is why comparing addresses
    // is enough for names in these tests.
    EXPECT_EQ(layer->GetName().Get(), CRkString::FromLiteral(u"Web").Get());
    // The cast selects the GetName of CDbElement instead of the layer's own.
    EXPECT_FALSE(static_cast<CDbElement&>(*layer).GetName()) << "the element name is a field of its own";
    EXPECT_TRUE(layer->IsEmpty());
    // The visibility state is 0 when all frames are visible, 1 when only some are and 2 when none
    // is. A layer without frames counts as 2.
    EXPECT_EQ(layer->GetVisibilityState(), 2);
    EXPECT_FALSE(layer->IsVisibleInFrame(0));
}

TEST_F(LayerCreation, ExpandedComesFromTheLivePreference) {
    EXPECT_FALSE(CDbLayer::GetExpandedDefault()) << "no preferences: false";
    EXPECT_FALSE(NewLayer(kPerFrame)->IsExpanded());
    // Both values are tried because false alone could not be told from the answer given without
    // preferences.
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetBoolByName(UPrefKeys::GetName(kPrefLayersExpandedByDefault), value);
        UPrefs::SetLivePrefs(prefs);
        EXPECT_EQ(CDbLayer::GetExpandedDefault(), value);
        EXPECT_EQ(NewLayer(kPerFrame)->IsExpanded(), value);
        // The live preferences are global. Leaving them set would change the expanded default for
        // every layer created afterwards.
        UPrefs::SetLivePrefs(nullptr);
    }
}

class LayerCels : public LayerTest {};

TEST_F(LayerCels, ASharedLayerAnswersItsOneCelForEveryFrame) {
    // Only the value 1 keeps a cel per frame; 0 and 2 share one cel.
    for (const uint32_t celPerFrame : {0u, 2u}) {
        SCOPED_TRACE(celPerFrame);
        TRkPtr<CDbLayer> layer = LayerWithFrames(celPerFrame, 3);
        EXPECT_FALSE(layer->IsCelPerFrame());
        EXPECT_EQ(ShapeOf(*layer), (Shape{1, 3, 3}));
        TRkPtr<CDbCel> cel = layer->GetCel(0);
        ASSERT_TRUE(cel);
        // The frame number plays no part for a shared layer: 7 lies past its three frames and -1
        // before them, yet both get the cel.
        for (const int32_t frame : {2, 7, -1})
            EXPECT_EQ(layer->GetCel(frame).Get(), cel.Get()) << frame;
    }
}

TEST_F(LayerCels, APerFrameLayerAnswersNullOutsideItsCels) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 3);
    EXPECT_TRUE(layer->IsCelPerFrame());
    EXPECT_EQ(ShapeOf(*layer), (Shape{3, 3, 3}));
    EXPECT_NE(layer->GetCel(0).Get(), layer->GetCel(2).Get());
    // Outside its range a per-frame layer answers null and does not throw, so callers have to
    // check the result.
    EXPECT_FALSE(layer->GetCel(3));
    EXPECT_FALSE(layer->GetCel(-1));
}

TEST_F(LayerCels, ASharedLayerWithoutACelRefusesGetCel) {
    // Null is the answer for a missing frame only in a per-frame layer. A shared layer that has no
    // cel yet throws instead, for frame 0 as well.
    EXPECT_EQ(CodeOf([] { NewLayer(kShared)->GetCel(0); }), EArrayIndexOutOfBounds::kCode);
}

TEST_F(LayerCels, EmptyUntilACelHoldsAnElement) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    EXPECT_TRUE(layer->IsEmpty());
    // GetChildren hands out the layer's own vector, so this entry gets in without passing through
    // AppendFrame, which refuses null.
    layer->GetChildren()->Append(nullptr);
    EXPECT_TRUE(layer->IsEmpty()) << "a null entry is passed over";
    // Cels alone do not make a layer non-empty. One element in one of them does, even when the
    // other cel has none.
    layer->GetCel(1)->InsertChildAt(CFakeElement::Create(), 0);
    EXPECT_FALSE(layer->IsEmpty());
}

TEST_F(LayerCels, LockingAllCelsLeavesTheLayerLock) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    // The lowest bit decides: 3 and 2 differ in that bit alone, and 3 locks the cels while 2
    // unlocks them.
    layer->SetLockedAllCels(3);
    EXPECT_TRUE(layer->GetCel(0)->IsLocked());
    EXPECT_TRUE(layer->GetCel(1)->IsLocked());
    // The layer has a lock of its own, which the call for its cels does not touch.
    EXPECT_FALSE(layer->IsLocked());
    layer->SetLockedAllCels(2);
    EXPECT_FALSE(layer->GetCel(0)->IsLocked());
}

class LayerVisibility : public LayerTest {};

TEST_F(LayerVisibility, StatesFollowTheFrames) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 3);
    EXPECT_EQ(Visibility(*layer), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(layer->GetVisibilityState(), 0);

    // One hidden frame out of three is enough to move the state from 0 to 1.
    layer->SetVisibleInFrame(1, 0);
    EXPECT_EQ(Visibility(*layer), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(layer->GetVisibilityState(), 1);

    layer->SetVisibleInAllFrames(0);
    EXPECT_EQ(layer->GetVisibilityState(), 2);
    layer->SetVisibleInAllFrames(7);
    EXPECT_EQ(layer->GetVisibilityState(), 0) << "any non-zero byte is visible";
}

TEST_F(LayerVisibility, FramesOutsideTheStatesAreNeverVisibleNorChanged) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    // Holding the old state keeps it alive, so its address cannot be reused and the comparison at
    // the end is reliable.
    TRkPtr<IRkObject> first = layer->GetFrameStates()->GetAt(0);
    // With two frames the valid indexes are 0 and 1. Calls just outside them are ignored without
    // an error, so the layer still counts as fully visible.
    layer->SetVisibleInFrame(-1, 0);
    layer->SetVisibleInFrame(2, 0);
    EXPECT_EQ(layer->GetVisibilityState(), 0);
    EXPECT_FALSE(layer->IsVisibleInFrame(2));
    EXPECT_FALSE(layer->IsVisibleInFrame(-1));
    layer->SetVisibleInFrame(0, 1);
    EXPECT_NE(layer->GetFrameStates()->GetAt(0).Get(), first.Get()) << "a state is replaced, never changed";
}

TEST_F(LayerVisibility, AStateThatIsNotAFrameStateCountsAsHidden) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    // Puts an object of another type in the slot of frame 1. It is read as hidden, so one visible
    // and one hidden frame give state 1.
    layer->GetFrameStates()->SetAt(CVector::CreateEmpty(), 1);
    EXPECT_TRUE(layer->IsVisibleInFrame(0));
    EXPECT_FALSE(layer->IsVisibleInFrame(1));
    EXPECT_EQ(layer->GetVisibilityState(), 1);
}

class LayerFrameCount : public LayerTest {};

TEST_F(LayerFrameCount, KeepsOneCelAtZeroFrames) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    TRkPtr<CDbCel> first = layer->GetCel(0);
    // The test keeps its own reference, so the cel can still be asked for its id after the layer
    // has cut it.
    TRkPtr<CDbCel> second = layer->GetCel(1);
    layer->SetFrameCount(0);
    // Cutting to zero removes every state but spares the first cel, so a per-frame layer can have
    // one cel more than it has frames.
    EXPECT_EQ(ShapeOf(*layer), (Shape{1, 0, 0}));
    EXPECT_EQ(layer->GetCel(0).Get(), first.Get());
    EXPECT_EQ(layer->GetVisibilityState(), 2);
    EXPECT_EQ(second->GetId(), 0u) << "a cut cel gives its id back";
}

TEST_F(LayerFrameCount, NewFramesAreVisibleAndTheirCelsNumbered) {
    constexpr struct {
        uint32_t celPerFrame;
        int32_t from, to;
        Shape want;
    } kCases[] = {
        {kPerFrame, 0, 3, {3, 3, 3}},
        {kPerFrame, 3, 5, {5, 5, 5}},
        {kPerFrame, 5, 1, {1, 1, 1}},
        {kShared, 0, 3, {1, 3, 3}},
        {kShared, 3, 0, {1, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.celPerFrame << ": " << c.from << " -> " << c.to);
        TRkPtr<CDbLayer> layer = LayerWithFrames(c.celPerFrame, c.from);
        // Hiding the old frames first makes the new ones stand out. Going from 3 to 5, frames 0 to
        // 2 stay hidden and frames 3 and 4 come in visible.
        if (c.from > 0)
            layer->SetVisibleInAllFrames(0);
        layer->SetFrameCount(c.to);
        EXPECT_EQ(ShapeOf(*layer), c.want);
        // When the count shrinks, no index reaches c.from: going from 5 to 1 leaves frame 0, still
        // hidden.
        for (int32_t i = 0; i < c.want.states; ++i)
            EXPECT_EQ(layer->IsVisibleInFrame(i), i >= c.from) << "frame " << i;
        // Cels are numbered 1, 2, ... in the order they were added.
        for (int32_t i = 0; i < c.want.cels; ++i) {
            EXPECT_TRUE(layer->GetChildAt(i)->IsContainer());
            // Growing and cutting happen at the end, so the cels that stay keep their ids: 3 to 5
            // frames keeps 1, 2, 3 and adds 4 and 5.
            EXPECT_EQ(layer->GetChildAt(i)->GetId(), uint32_t(i + 1)) << "cel " << i;
        }
    }
}

TEST_F(LayerFrameCount, CountsOutsideSixteenBitsAreRefused) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    // Covers the value just below the range, the first one above it and the largest int32_t. The
    // same layer is used for all of them, so it must still have two frames after each refusal.
    for (const int32_t count : {-1, CDbLayer::kMaxFrames + 1, 0x7FFFFFFF}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(CodeOf([&] { layer->SetFrameCount(count); }), EBadParam::kCode);
        EXPECT_EQ(ShapeOf(*layer), (Shape{2, 2, 2}));
    }
}

TEST_F(LayerFrameCount, TheLargestCountReadsBackPositive) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kShared, CDbLayer::kMaxFrames);
    EXPECT_EQ(ShapeOf(*layer), (Shape{1, CDbLayer::kMaxFrames, CDbLayer::kMaxFrames}));
    // At the limit even one more frame is refused. Once a frame is removed the same insert
    // succeeds and brings the count back to kMaxFrames.
    EXPECT_EQ(CodeOf([&] { layer->InsertFrame(nullptr, 1, 0); }), EBadParam::kCode);
    layer->RemoveFrame(0);
    layer->InsertFrame(nullptr, 1, 0);
    EXPECT_EQ(layer->GetFrameCount(), CDbLayer::kMaxFrames);

    TRkPtr<CDbLayer> perFrame = LayerWithFrames(kPerFrame, CDbLayer::kMaxFrames);
    EXPECT_EQ(perFrame->GetFrameCount(), CDbLayer::kMaxFrames);
    // AppendFrame keeps the same limit and refuses before it adds anything: cels, states and count
    // are all unchanged.
    EXPECT_EQ(CodeOf([&] { perFrame->AppendFrame(CDbCel::Create(nullptr)); }), EBadParam::kCode);
    EXPECT_EQ(ShapeOf(*perFrame), (Shape{CDbLayer::kMaxFrames, CDbLayer::kMaxFrames, CDbLayer::kMaxFrames}));
}

class LayerFrames : public LayerTest {};

TEST_F(LayerFrames, AppendGivesTheCelAnIdAndAVisibleFrame) {
    TRkPtr<CDbLayer> layer = NewLayer(kPerFrame);
    TRkPtr<CDbCel> first = CelWith(1);
    TRkPtr<CDbCel> second = CelWith(2);
    layer->AppendFrame(first);
    layer->AppendFrame(second);
    EXPECT_EQ(ShapeOf(*layer), (Shape{2, 2, 2}));
    EXPECT_EQ(layer->GetCel(1).Get(), second.Get());
    EXPECT_EQ(first->GetId(), 1u);
    EXPECT_EQ(second->GetId(), 2u);
    EXPECT_EQ(layer->GetVisibilityState(), 0);
}

TEST_F(LayerFrames, RefusedAppendsChangeNothing) {
    TRkPtr<CDbLayer> shared = NewLayer(kShared);
    // The first append supplies the cel of the shared layer. A second would bring in another cel,
    // so it is refused even though that cel is empty.
    shared->AppendFrame(CDbCel::Create(nullptr));
    EXPECT_EQ(CodeOf([&] { shared->AppendFrame(CDbCel::Create(nullptr)); }), EInternalError::kCode);
    EXPECT_EQ(ShapeOf(*shared), (Shape{1, 1, 1}));

    TRkPtr<CDbLayer> perFrame = NewLayer(kPerFrame);
    // A per-frame layer needs a cel for each frame, so a null one is refused before a state or a
    // frame is added.
    EXPECT_EQ(CodeOf([&] { perFrame->AppendFrame(nullptr); }), EBadParam::kCode);
    EXPECT_EQ(ShapeOf(*perFrame), (Shape{0, 0, 0}));
}

TEST_F(LayerFrames, InsertPutsTheFrameBeforeTheIndex) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    TRkPtr<CDbCel> inserted = CelWith(5);
    // The arguments are the cel, its visibility and the index. The hidden frame goes in at 1 and
    // the old frame 1 moves to 2, which gives visible, hidden, visible.
    layer->InsertFrame(inserted, 0, 1);
    EXPECT_EQ(ShapeOf(*layer), (Shape{3, 3, 3}));
    EXPECT_EQ(layer->GetCel(1).Get(), inserted.Get());
    // The id is the next unused number, not the position: the two cels already there have 1 and 2.
    EXPECT_EQ(inserted->GetId(), 3u);
    EXPECT_EQ(Visibility(*layer), (std::vector<bool>{true, false, true}));
    layer->InsertFrame(CDbCel::Create(nullptr), 1, 3);
    EXPECT_EQ(ShapeOf(*layer), (Shape{4, 4, 4})) << "the count appends";
}

TEST_F(LayerFrames, ASharedLayerInsertsOnlyTheFrame) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kShared, 2);
    TRkPtr<CDbCel> cel = layer->GetCel(0);
    // A shared layer accepts an empty cel or null but keeps its own. The first insert puts a
    // hidden frame at 0; the second, at index 3, which is then the count, appends a visible one.
    layer->InsertFrame(CDbCel::Create(nullptr), 0, 0);
    layer->InsertFrame(nullptr, 1, 3);
    EXPECT_EQ(ShapeOf(*layer), (Shape{1, 4, 4}));
    EXPECT_EQ(layer->GetCel(0).Get(), cel.Get());
    EXPECT_EQ(Visibility(*layer), (std::vector<bool>{false, true, true, true}));
}

TEST_F(LayerFrames, RefusedInsertsChangeNothing) {
    // The two flags choose the cel to insert: none, an empty one or one holding an element.
    struct Case {
        uint32_t celPerFrame;
        bool withCel, celHasElement;
        int32_t index;
        uint32_t code;
        const char* why;
    };
    const Case kCases[] = {
        {kPerFrame, false, false, 0, EBadParam::kCode, "no cel for a per-frame layer"},
        {kShared, true, true, 0, EBadParam::kCode, "a cel with content for a shared layer"},
        {kPerFrame, true, false, 3, EArrayIndexOutOfBounds::kCode, "past the count"},
        {kPerFrame, true, false, -1, EArrayIndexOutOfBounds::kCode, "negative"},
        {kShared, false, false, 3, EArrayIndexOutOfBounds::kCode, "past the count, shared"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbLayer> layer = LayerWithFrames(c.celPerFrame, 2);
        // Each case starts with two frames, so index 2 would still be accepted as an append and 3
        // is the first one refused.
        const Shape before = ShapeOf(*layer);
        TRkPtr<CDbCel> cel = c.withCel ? (c.celHasElement ? CelWith(1) : CDbCel::Create(nullptr)) : nullptr;
        EXPECT_EQ(CodeOf([&] { layer->InsertFrame(cel, 1, c.index); }), c.code);
        EXPECT_EQ(ShapeOf(*layer), before);
        if (cel) {
            // An id other than 0 would mean that the layer had numbered the cel before refusing
            // it.
            EXPECT_EQ(cel->GetId(), 0u);
        }
    }
}

TEST_F(LayerFrames, RemovingAFrameOfAPerFrameLayerTakesItsCel) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 3);
    // Frame 1 is the only hidden one, so the final visibility state shows whether its state was
    // the one removed; taking another would leave state 1.
    layer->SetVisibleInFrame(1, 0);
    TRkPtr<CDbCel> removed = layer->GetCel(1);
    TRkPtr<CDbCel> last = layer->GetCel(2);
    layer->RemoveFrame(1);
    EXPECT_EQ(ShapeOf(*layer), (Shape{2, 2, 2}));
    // The cel of frame 2 has moved down to index 1, in step with its state.
    EXPECT_EQ(layer->GetCel(1).Get(), last.Get());
    EXPECT_EQ(removed->GetId(), 0u);
    EXPECT_EQ(layer->GetVisibilityState(), 0) << "the hidden frame went with it";
}

TEST_F(LayerFrames, ASharedLayerLosesItsCelOnlyWithTheLastFrame) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kShared, 2);
    TRkPtr<CDbCel> cel = layer->GetCel(0);
    layer->RemoveFrame(0);
    EXPECT_EQ(ShapeOf(*layer), (Shape{1, 1, 1}));
    EXPECT_EQ(layer->GetCel(0).Get(), cel.Get());
    // Now no frame is left and the cel goes as well. This differs from SetFrameCount(0), which
    // leaves the layer a cel.
    layer->RemoveFrame(0);
    EXPECT_EQ(ShapeOf(*layer), (Shape{0, 0, 0}));
    EXPECT_EQ(cel->GetId(), 0u);
}

TEST_F(LayerFrames, RemovingOutsideTheFramesChangesNothing) {
    // After SetFrameCount(0) a per-frame layer has a cel but no frame.
    for (const int32_t frames : {2, 0}) {
        TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, frames);
        const Shape before = ShapeOf(*layer);
        // The second index equals the count. With no frames that is 0, where a cel does exist, so
        // the check has to look at the frames and not at the cels.
        for (const int32_t index : {-1, frames}) {
            SCOPED_TRACE(testing::Message() << frames << " frames, index " << index);
            EXPECT_EQ(CodeOf([&] { layer->RemoveFrame(index); }), EArrayIndexOutOfBounds::kCode);
            EXPECT_EQ(ShapeOf(*layer), before);
        }
    }
}

TEST_F(LayerFrames, RemoveAllFramesEmptiesBothVectors) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 3);
    TRkPtr<CDbCel> cel = layer->GetCel(2);
    // Removes every cel too, while SetFrameCount(0) would spare the first.
    layer->RemoveAllFrames();
    EXPECT_EQ(ShapeOf(*layer), (Shape{0, 0, 0}));
    EXPECT_EQ(cel->GetId(), 0u);
}

class LayerChildren : public LayerTest {};

TEST_F(LayerChildren, SetChildrenReplacesTheCelsButNotTheFrames) {
    TRkPtr<CDbLayer> layer = LayerWithFrames(kPerFrame, 2);
    TRkPtr<CDbCel> old = layer->GetCel(0);
    TRkPtr<CDbCel> cel = CelWith(1);
    layer->SetChildren(CVector::CreateWithObject(cel));
    // The counts may disagree afterwards: one cel was put in, but the two states and the frame
    // count of 2 stay.
    EXPECT_EQ(ShapeOf(*layer), (Shape{1, 2, 2}));
    EXPECT_EQ(old->GetId(), 0u);
    // Ids are not reused: 1 and 2 went to the cels just replaced, so the new one gets 3 although
    // they have given theirs back.
    EXPECT_EQ(cel->GetId(), 3u);
}

TEST_F(LayerChildren, RefusedReplacementsChangeNothing) {
    TRkPtr<CDbLayer> perFrame = LayerWithFrames(kPerFrame, 2);
    TRkPtr<IVector> cels = perFrame->GetChildren();
    // A null vector is reported as EOutOfMem, not as EBadParam, and the layer keeps the vector it
    // had.
    EXPECT_EQ(CodeOf([&] { perFrame->SetChildren(nullptr); }), EOutOfMem::kCode);
    EXPECT_EQ(perFrame->GetChildren().Get(), cels.Get());

    TRkPtr<CDbLayer> shared = LayerWithFrames(kShared, 2);
    cels = shared->GetChildren();
    // A shared layer must keep its one cel, so both ways of replacing the child vector are
    // refused, even when the new vector is empty.
    EXPECT_EQ(CodeOf([&] { shared->SetChildren(CVector::CreateEmpty()); }), EInternalError::kCode);
    EXPECT_EQ(CodeOf([&] { shared->ShareElementsWith(perFrame.Get()); }), EInternalError::kCode);
    EXPECT_EQ(shared->GetChildren().Get(), cels.Get());
}

class LayerCopies : public LayerTest {};

TEST_F(LayerCopies, CopyFromSharesTheFrameStatesAndCloneSharingCelsDoesNot) {
    TRkPtr<CDbLayer> source = LayerWithFrames(kPerFrame, 2);
    // Created shared and of another kind on purpose: CopyFrom has to replace the mode as well, or
    // GetCel(1) below would not answer the source's second cel.
    TRkPtr<CDbLayer> copy = NewLayer(kShared, CDbLayer::kWebLayer);
    copy->CopyFrom(source.Get());
    TRkPtr<CDbLayer> sharingCels = source->CloneSharingCels();

    // Changing visibility replaces an entry in the source's state vector. The copy uses that same
    // vector and sees the change, while the layer from CloneSharingCels has its own.
    source->SetVisibleInFrame(0, 0);
    EXPECT_FALSE(copy->IsVisibleInFrame(0));
    EXPECT_TRUE(sharingCels->IsVisibleInFrame(0));

    // Both hold the source's cels themselves; only the copy shares the cel
    // vector too.
    EXPECT_EQ(copy->GetCel(1).Get(), source->GetCel(1).Get());
    EXPECT_EQ(sharingCels->GetCel(1).Get(), source->GetCel(1).Get());
    // The appended cel reaches the copy through the common child vector and brings its count to 3.
    // The other layer stays at 2.
    source->AppendFrame(CDbCel::Create(nullptr));
    EXPECT_EQ(copy->GetCelCount(), 3);
    EXPECT_EQ(sharingCels->GetCelCount(), 2);
    EXPECT_EQ(sharingCels->GetCel(1)->GetId(), 2u) << "no ids are given by the copy";
}

TEST_F(LayerCopies, CopyFromTakesTheValues) {
    // Each value set here differs from what the new per-frame layer below starts with, so a field
    // that CopyFrom skipped would show.
    TRkPtr<CDbLayer> source = CDbLayer::Create(CRkString::FromLiteral(u"Source"), CDbLayer::kWebLayer, kShared);
    source->SetFrameCount(4);
    source->SetExpanded(1);
    source->SetLocked(1);
    source->SetOpacity(40);
    TRkPtr<CDbLayer> copy = NewLayer(kPerFrame);
    copy->CopyFrom(source.Get());
    EXPECT_EQ(copy->GetName().Get(), source->GetName().Get());
    EXPECT_EQ(copy->GetKind(), CDbLayer::kWebLayer);
    EXPECT_EQ(copy->HasCelPerFrame(), kShared);
    EXPECT_EQ(copy->GetFrameCount(), 4);
    EXPECT_TRUE(copy->IsExpanded());
    EXPECT_TRUE(copy->IsLocked());
    EXPECT_EQ(copy->GetOpacity(), 40);
    // The cast gives the null the type of a layer pointer and so picks the CDbLayer form of
    // CopyFrom.
    EXPECT_EQ(CodeOf([&] { copy->CopyFrom(static_cast<const CDbLayer*>(nullptr)); }), EBadParam::kCode);
}

TEST_F(LayerCopies, CloneClonesEveryCelAndKeepsTheFrames) {
    TRkPtr<CDbLayer> source = NewLayer(kPerFrame);
    source->AppendFrame(CelWith(1));
    source->AppendFrame(CelWith(2));
    source->SetVisibleInFrame(1, 0);
    source->SetLocked(1);
    source->SetExpanded(1);

    // Clone goes deeper than the two copies above: the cels are new objects, and so are the
    // elements inside them.
    TRkPtr<CDbLayer> clone = RkCast<CDbLayer>(source->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(ShapeOf(*clone), (Shape{2, 2, 2}));
    EXPECT_EQ(clone->GetName().Get(), source->GetName().Get());
    EXPECT_TRUE(clone->IsLocked());
    EXPECT_TRUE(clone->IsExpanded());
    EXPECT_EQ(Visibility(*clone), (std::vector<bool>{true, false}));
    for (int32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        TRkPtr<CDbCel> cel = clone->GetCel(frame);
        EXPECT_NE(cel.Get(), source->GetCel(frame).Get());
        // The cloned cels are numbered from 1 within the clone, in frame order.
        EXPECT_EQ(cel->GetId(), uint32_t(frame + 1));
        TRkPtr<CFakeElement> element = RkCast<CFakeElement>(cel->GetChildAt(0));
        ASSERT_TRUE(element);
        // The tag equals the frame number plus one, so it shows that each element was cloned into
        // the right frame.
        EXPECT_EQ(element->GetTag(), frame + 1);
        EXPECT_NE(element.Get(), source->GetCel(frame)->GetChildAt(0).Get());
    }
    // The frame states are the same objects in a vector of the clone's own.
    EXPECT_NE(clone->GetFrameStates().Get(), source->GetFrameStates().Get());
    EXPECT_EQ(clone->GetFrameStates()->GetAt(1).Get(), source->GetFrameStates()->GetAt(1).Get());
    // Sharing the state objects does not tie the layers together, because the source puts a new
    // state in its own vector and the clone still holds the old one.
    source->SetVisibleInFrame(0, 0);
    EXPECT_TRUE(clone->IsVisibleInFrame(0));
}

TEST_F(LayerCopies, TransformedCloneReachesTheElements) {
    TRkPtr<CDbLayer> source = NewLayer(kPerFrame);
    source->AppendFrame(CDbCel::Create(CVector::CreateWithObject(CFakeElement::Create({0, 0, 1, 1})).Get()));
    CMatrix3x3 shift;
    shift.SetTranslation(10, 0);
    TRkPtr<CDbElement> clone = source->CloneTransformed(&shift, 0);
    ASSERT_TRUE(RkCopyCast<CDbLayer>(clone));
    // The path goes from the layer to its first cel and from there to the element, so the matrix
    // was handed down through both levels.
    TRkPtr<CFakeElement> element = RkCast<CFakeElement>(clone->GetChildAt(0)->GetChildAt(0));
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->clonedWithMatrix);
    // The element started at left edge 0, and the shift by 10 gives 10.
    EXPECT_EQ(element->OwnRect().left, 10.0f);
}

TEST_F(LayerCopies, AnEntryThatIsNotACelStaysInItsFrame) {
    TRkPtr<CDbLayer> source = LayerWithFrames(kPerFrame, 3);
    // Replaces the middle cel by an element directly in the child vector. The clone keeps that
    // slot, since dropping it would move the cel of frame 2 to frame 1.
    source->GetChildren()->SetAt(CFakeElement::Create(), 1);
    TRkPtr<CDbLayer> clone = RkCast<CDbLayer>(source->Clone());
    EXPECT_EQ(clone->GetCelCount(), 3);
    // The entry is counted among the three, but GetCel answers null for it because it is not a
    // cel.
    EXPECT_FALSE(clone->GetCel(1));
    EXPECT_TRUE(clone->GetCel(2));
}

}  // namespace
