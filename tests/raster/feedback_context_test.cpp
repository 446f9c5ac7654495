/*
 * Checks a context that collects point marks as records and keeps one rectangle around all points
 * it was given. Adding a mark stores a record and grows the rectangle, while including a point
 * only grows the rectangle. The empty rectangle is inverted, with left and top at 32000 and right
 * and bottom at -32000, so that the first ordinary point sets both corners by plain minimum and
 * maximum.
 */
#include "raster/feedback_context.h"

#include <gtest/gtest.h>

#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "support/counted_object.h"

namespace {

// Comparing floats exactly is right here because the bounds are copies of input coordinates, not
// computed values. Checking each edge separately makes a failure name the one that is off.
void ExpectRect(const FRect& got, const FRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

}  // namespace

TEST(FeedbackContext, BoundsGrowFromEmptyToEveryMark) {
    CFeedbackContext feedback;
    ExpectRect(feedback.GetBounds(), {32000, 32000, -32000, -32000});
    // From the empty value, min(32000, 5) and max(-32000, 5) both give 5, so one point yields a
    // rectangle of zero size.
    feedback.AddPointMark({5, 7}, 0xFF123456);
    ExpectRect(feedback.GetBounds(), {5, 7, 5, 7});
    feedback.AddPointMark({1, 9}, 0x00ABCDEF);
    ExpectRect(feedback.GetBounds(), {1, 7, 5, 9});
    feedback.IncludePoint({-40000, 0.5f});
    ExpectRect(feedback.GetBounds(), {-40000, 0.5f, 5, 9});
    ASSERT_EQ(feedback.GetRecords().size(), 2u);
    const CFeedbackRecord& first = feedback.GetRecords()[0];
    // The top byte of the colour is replaced by the kind, 0x21, so the alpha 0xFF is lost and only
    // the lower 24 bits survive.
    EXPECT_EQ(first.kindAndColor, 0x21123456u);
    EXPECT_EQ(first.secondColor, 0x00FFFFFFu);
    ExpectRect(first.rect, {5, 7, 5, 7});
    EXPECT_EQ(first.object.Get(), nullptr);
    for (uint32_t word : first.data)
        EXPECT_EQ(word, 0u);
    ExpectRect(feedback.GetRecords()[1].rect, {1, 9, 1, 9});
}

// From the independent model: the corners of the empty value are points
// like any other, and marks past +-32000 still grow the bounds.
TEST(FeedbackContext, EmptyCornersAndFarPoints) {
    CFeedbackContext feedback;
    feedback.IncludePoint({32000, 32000});
    // Left and top already equal 32000, and only right and bottom move. There is no special value
    // that would make this point count as missing.
    ExpectRect(feedback.GetBounds(), {32000, 32000, 32000, 32000});
    feedback.IncludePoint({-32000, -32000});
    ExpectRect(feedback.GetBounds(), {-32000, -32000, 32000, 32000});
    EXPECT_TRUE(feedback.GetRecords().empty()) << "including a point adds no mark";

    CFeedbackContext far(4);
    far.AddPointMark({0.1f, -2.5f}, 0xAB00FF00);
    far.AddPointMark({-40000, 40000}, 0x12345678);
    far.AddPointMark({3, 3}, 0xFFFFFFFF);
    // The edges come from different marks: left and bottom from the second, top from the first and
    // right from the third.
    ExpectRect(far.GetBounds(), {-40000, -2.5f, 3, 40000});
    EXPECT_EQ(far.GetRecords()[1].kindAndColor, 0x21345678u);
    EXPECT_EQ(far.GetRecords()[2].kindAndColor, 0x21FFFFFFu);
}

TEST(FeedbackContext, TheKindByteIsAlwaysPointMark) {
    // The set has top bytes that are clear, full, partly set and already equal to the kind.
    // Merging the kind in with OR would turn 0x80 into 0xA1, so the byte must be replaced.
    constexpr uint32_t kColours[] = {0x00000000, 0xFF000000, 0x80FFFFFF, 0x21ABCDEF, 0xFFFFFFFF};
    CFeedbackContext feedback;
    for (uint32_t colour : kColours)
        feedback.AddPointMark({0, 0}, colour);
    for (size_t i = 0; i < std::size(kColours); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(feedback.GetRecords()[i].GetKind(), CFeedbackRecord::kPointMark);
        EXPECT_EQ(feedback.GetRecords()[i].GetColor(), kColours[i] & 0x00FFFFFF);
    }
}

TEST(FeedbackContext, RecordsShareTheirObject) {
    // The check is created before the inner scope and read after it, when both records and their
    // references are gone.
    CLiveObjectCheck live;
    {
        CFeedbackRecord record;
        record.object = CCountedObject::Create();
        EXPECT_EQ(record.object->GetRefCount(), 1u);
        // Copying a record takes another reference to the same object and does not clone it.
        CFeedbackRecord copy = record;
        EXPECT_EQ(record.object->GetRefCount(), 2u);
        EXPECT_EQ(copy.object.Get(), record.object.Get());
    }
    EXPECT_EQ(live.Leaked(), 0);
}

TEST(FeedbackContext, CapacityClearAndTheSharedContext) {
    CFeedbackContext reserved(100);
    EXPECT_GE(reserved.GetRecords().capacity(), 100u);
    // The limit is enforced in the constructor, and one record past it is already refused.
    EXPECT_EQ(CodeOf([] { CFeedbackContext tooMany(CFeedbackContext::kMaxRecords + 1); }), EOutOfMem::kCode);
    reserved.AddPointMark({3, 4}, 0);
    reserved.Clear();
    EXPECT_TRUE(reserved.GetRecords().empty());
    // Clearing has to reset the bounds along with the records, or later marks would grow a
    // rectangle that still covers removed ones.
    ExpectRect(reserved.GetBounds(), kEmptyFRect);
    EXPECT_EQ(&CFeedbackContext::GetShared(), &CFeedbackContext::GetShared());
}
