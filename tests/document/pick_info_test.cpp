/*
 * Checks pick records: a path from the picked element at level 0 out to the cel at the last level,
 * with two marks per level, one for being a mask and one for lying inside a mask. Create makes a
 * record of the cel alone; PushLevel, PushMaskLevel and Descend grow it inward, while
 * GetParentPick and PopMarkedLevels walk outward again. A step that changes the path yields a new
 * record, so the tests go on using the earlier ones. The first fixture creates its layer and cel
 * itself, the second fetches them from a root made in SetUp.
 */
#include "document/pick_info.h"

#include <gtest/gtest.h>

#include "document/cel.h"
#include "document/current_document.h"
#include "document/element_fakes.h"
#include "document/layer.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

namespace {

class PickRecords : public ::testing::Test {
protected:
    // Replaces m_layer and m_cel on each call, so comparing a record with these members works just
    // for the latest one. With the defaults the layer has a cel per frame, so the record keeps
    // frame 0 instead of -1.
    TRkPtr<CPickInfo> CelRecord(uint32_t celPerFrame = 1, int32_t frame = 0) {
        m_layer = CDbLayer::Create(nullptr, 1, celPerFrame);
        m_cel = CDbCel::Create(nullptr);
        return CPickInfo::Create(m_cel, m_layer, frame, m_root);
    }
    // Members are initialised in declaration order and MakeRoot takes m_strings, so m_strings must
    // stay above m_root.
    CRootStrings m_strings;
    TRkPtr<CDbRootElem> m_root = MakeRoot(m_strings);
    TRkPtr<CDbLayer> m_layer;
    TRkPtr<CDbCel> m_cel;
};

TEST_F(PickRecords, CreateKeepsTheFrameOnlyForACelPerFrame) {
    // The frame passed in is stored when celPerFrame is exactly 1, otherwise -1. In a signed
    // 16-bit field 40000 would read back as 40000 - 65536 = -25536, which the second row rules
    // out.
    constexpr struct { uint32_t celPerFrame; int32_t frame; int32_t want; const char* why; } kCases[] = {
        {1, 3, 3, "a cel per frame keeps the frame"},
        {1, 40000, 40000, "past the 16-bit range the frame is not wrapped"},
        {0, 3, -1, "a shared cel has no frame"},
        {0, 0, -1, "a shared cel in frame 0 too"},
        {2, 3, -1, "only the value 1 means a cel per frame"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CPickInfo> record = CelRecord(c.celPerFrame, c.frame);
        EXPECT_EQ(record->GetFrame(), c.want);
        EXPECT_EQ(record->GetLevelCount(), 1);
        EXPECT_EQ(record->GetPickedElement().Get(), m_cel.Get());
        EXPECT_EQ(record->GetCel().Get(), m_cel.Get());
        EXPECT_EQ(record->GetLayer().Get(), m_layer.Get());
        EXPECT_EQ(record->GetRoot().Get(), m_root.Get());
        EXPECT_FALSE(record->IsMaskLevel(0));
        EXPECT_FALSE(record->IsInsideMask(0));
    }
    // Without a layer there is no cel-per-frame setting to consult, so the frame 5 is dropped and
    // -1 stored.
    TRkPtr<CPickInfo> noLayer = CPickInfo::Create(CDbCel::Create(nullptr), nullptr, 5, m_root);
    EXPECT_EQ(noLayer->GetFrame(), -1);
}

TEST_F(PickRecords, PushingLeavesTheRecordItWasCalledOnAlone) {
    TRkPtr<CPickInfo> cel = CelRecord();
    TRkPtr<CFakeElement> group = CFakeElement::CreateContainer(1);
    TRkPtr<CPickInfo> pushed = cel->PushLevel(group);
    EXPECT_EQ(cel->GetLevelCount(), 1);
    EXPECT_EQ(pushed->GetLevelCount(), 2);
    EXPECT_EQ(pushed->GetPickedElement().Get(), group.Get());
    EXPECT_EQ(pushed->GetCel().Get(), m_cel.Get());
    EXPECT_EQ(pushed->GetFrame(), cel->GetFrame());

    // A clone has a path vector of its own but shares the elements in it: the vectors differ by
    // address, their entries do not.
    TRkPtr<CPickInfo> clone = pushed->Clone();
    EXPECT_NE(clone.Get(), pushed.Get());
    EXPECT_NE(&clone->GetPath(), &pushed->GetPath());
    EXPECT_EQ(clone->GetPath().GetAt(0).Get(), group.Get());
    EXPECT_EQ(clone->GetPath().GetAt(1).Get(), m_cel.Get());
}

TEST_F(PickRecords, ParentOfTheCelAloneIsNullAndOfAnElementItsContainer) {
    TRkPtr<CPickInfo> cel = CelRecord();
    EXPECT_EQ(cel->GetParentPick().Get(), nullptr);

    // (mask, group, cel): the mask is marked at level 0, the group at none.
    TRkPtr<CFakeElement> group = CFakeElement::CreateContainer(1);
    TRkPtr<CFakeElement> mask = CFakeElement::Create(kEmptyFRect, 2);
    TRkPtr<CPickInfo> record = cel->PushLevel(group)->PushMaskLevel(mask);
    ASSERT_TRUE(record->IsMaskLevel(0));
    TRkPtr<CPickInfo> parent = record->GetParentPick();
    ASSERT_NE(parent.Get(), nullptr);
    EXPECT_EQ(parent->GetPickedElement().Get(), group.Get());
    EXPECT_EQ(parent->GetLevelCount(), 2);
    // The lowest marks went with the level: the group carries none.
    EXPECT_FALSE(parent->IsMaskLevel(0));
    EXPECT_FALSE(parent->IsInsideMask(0));
    EXPECT_EQ(record->GetLevelCount(), 3);
}

TEST_F(PickRecords, ALevelInsideAMaskPopsBackToTheMaskedElement) {
    TRkPtr<CPickInfo> cel = CelRecord();
    TRkPtr<CFakeElement> masked = CFakeElement::CreateContainer(1);
    TRkPtr<CFakeElement> maskGroup = CFakeElement::CreateContainer(2);
    TRkPtr<CFakeElement> leaf = CFakeElement::Create(kEmptyFRect, 3);
    // The path becomes (leaf, maskGroup, masked, cel). The leaf is pushed as a plain level but
    // takes over the inside mark of the level it is pushed on, so levels 0 and 1 are inside while
    // level 1 alone is a mask.
    TRkPtr<CPickInfo> record = cel->PushLevel(masked)->PushMaskLevel(maskGroup)->PushLevel(leaf);
    EXPECT_FALSE(record->IsMaskLevel(0));
    EXPECT_TRUE(record->IsInsideMask(0));
    EXPECT_TRUE(record->IsMaskLevel(1));
    EXPECT_TRUE(record->IsInsideMask(1));
    EXPECT_FALSE(record->IsInsideMask(2));

    // Levels are dropped while level 0 is marked as inside: leaf and maskGroup go, and 4 - 2 = 2
    // levels remain.
    TRkPtr<CPickInfo> popped = record->PopMarkedLevels();
    EXPECT_EQ(popped->GetPickedElement().Get(), masked.Get());
    EXPECT_EQ(popped->GetLevelCount(), 2);
    EXPECT_FALSE(popped->IsInsideMask(0));
    // Nothing to pop: the very same record.
    EXPECT_EQ(popped->PopMarkedLevels().Get(), popped.Get());
    EXPECT_EQ(cel->PopMarkedLevels().Get(), cel.Get());
}

TEST_F(PickRecords, MarksDeeperThanThirtyTwoLevelsAreKept) {
    // 40 nested masks over one element, then a plain level inside the last.
    TRkPtr<CPickInfo> record = CelRecord();
    TRkPtr<CFakeElement> owner = CFakeElement::CreateContainer(1);
    record = record->PushLevel(owner);
    for (int i = 0; i < 40; ++i)
        record = record->PushMaskLevel(CFakeElement::Create(kEmptyFRect, 10 + i));
    record = record->PushLevel(CFakeElement::Create(kEmptyFRect, 99));
    // 1 cel + 1 owner + 40 masks + 1 plain level = 43. From the inside, level 0 is plain, 1 to 40
    // are masks, 41 is the owner and 42 the cel.
    ASSERT_EQ(record->GetLevelCount(), 43);
    EXPECT_FALSE(record->IsMaskLevel(0));
    EXPECT_TRUE(record->IsInsideMask(0));
    // Levels 33 and 40 lie past bit 31, so a single 32-bit word per mark could not hold them.
    EXPECT_TRUE(record->IsMaskLevel(33));
    EXPECT_TRUE(record->IsMaskLevel(40));
    EXPECT_FALSE(record->IsMaskLevel(41));
    EXPECT_FALSE(record->IsMaskLevel(43));
    TRkPtr<CPickInfo> popped = record->PopMarkedLevels();
    EXPECT_EQ(popped->GetPickedElement().Get(), owner.Get());
    EXPECT_EQ(popped->GetLevelCount(), 2);
}

TEST_F(PickRecords, DescendPushesAsAskedAndRefusesANullRecord) {
    TRkPtr<CPickInfo> cel = CelRecord();
    TRkPtr<CFakeElement> element = CFakeElement::Create(kEmptyFRect, 1);
    EXPECT_EQ(CPickInfo::Descend(cel, element, false, false).Get(), cel.Get());
    // The first flag asks for a plain level and wins when both are set; the second alone gives a
    // mask level.
    TRkPtr<CPickInfo> plain = CPickInfo::Descend(cel, element, true, true);
    EXPECT_EQ(plain->GetPickedElement().Get(), element.Get());
    EXPECT_FALSE(plain->IsMaskLevel(0));
    TRkPtr<CPickInfo> asMask = CPickInfo::Descend(cel, element, false, true);
    EXPECT_TRUE(asMask->IsMaskLevel(0));
    EXPECT_TRUE(asMask->IsInsideMask(0));
    // A null record is an internal error even when no flag asks for a push, so the check cannot
    // wait until a level is added.
    EXPECT_EQ(CodeOf([&] { CPickInfo::Descend(nullptr, element, false, false); }), EInternalError::kCode);
    EXPECT_EQ(CodeOf([&] { CPickInfo::Descend(nullptr, element, true, false); }), EInternalError::kCode);
}

TEST_F(PickRecords, ALevelThatIsNoElementDesignatesNothing) {
    // The null cel still takes up a level: the count is 1 although both getters return null, so a
    // count does not prove that an element is there.
    TRkPtr<CPickInfo> record = CPickInfo::Create(nullptr, nullptr, 0, m_root);
    EXPECT_EQ(record->GetLevelCount(), 1);
    EXPECT_EQ(record->GetPickedElement().Get(), nullptr);
    EXPECT_EQ(record->GetCel().Get(), nullptr);
}

class PickInfo : public ::testing::Test {
protected:
    void SetUp() override { m_root = MakeRoot(m_strings); }
    // SetDocDicts is static, so what it sets outlasts the fixture; clearing it here keeps one
    // test's dictionaries from reaching the next.
    void TearDown() override { UDbEngine::SetDocDicts(nullptr, nullptr); }
    CRootStrings m_strings;
    TRkPtr<CDbRootElem> m_root;
};

TEST_F(PickInfo, TheFrameIsKeptOnlyForALayerWithACelPerFrame) {
    m_root->SetFrameCount(3);
    TRkPtr<CPickInfo> perFrame = CPickInfo::Create(CelOf(*m_root, 0, 2), m_root->GetLayerAt(0), 2, m_root);
    TRkPtr<CPickInfo> shared = CPickInfo::Create(CelOf(*m_root, 1, 0), m_root->GetLayerAt(1), 2, m_root);
    EXPECT_EQ(perFrame->GetFrame(), 2);
    EXPECT_EQ(shared->GetFrame(), -1);
    // A new record designates its cel.
    EXPECT_EQ(perFrame->GetPickedElement().Get(), static_cast<CDbElement*>(CelOf(*m_root, 0, 2).Get()));
    EXPECT_EQ(perFrame->GetParentPick(), nullptr);
}

// Written as bits with level 0 on the right, the mask and inside marks go from 0 and 0 to 1 and 1
// when the mask is pushed, then to 10 and 11 for the inner level: both move up by one, and the new
// level repeats the inside mark of the one below it.
TEST_F(PickInfo, LevelsShiftBothBitSets) {
    TRkPtr<CDbCel> cel = CelOf(*m_root, 0, 0);
    TRkPtr<CFakeElement> group = CFakeElement::CreateContainer();
    TRkPtr<CFakeElement> mask = CFakeElement::Create();
    TRkPtr<CFakeElement> inner = CFakeElement::Create();
    TRkPtr<CPickInfo> base = CPickInfo::Create(cel, m_root->GetLayerAt(0), 0, m_root);
    TRkPtr<CPickInfo> inGroup = base->PushLevel(group);
    TRkPtr<CPickInfo> masked = inGroup->PushMaskLevel(mask);
    TRkPtr<CPickInfo> deepest = masked->PushLevel(inner);
    EXPECT_EQ(deepest->GetLevelCount(), 4);
    // Marks (mask, inside) per level: inner (0, 1), mask (1, 1), group (0, 0).
    EXPECT_FALSE(deepest->IsMaskLevel(0));
    EXPECT_TRUE(deepest->IsMaskLevel(1));
    EXPECT_FALSE(deepest->IsMaskLevel(2));
    EXPECT_TRUE(deepest->IsInsideMask(0));
    EXPECT_TRUE(deepest->IsInsideMask(1));
    EXPECT_FALSE(deepest->IsInsideMask(2));
    EXPECT_EQ(deepest->GetCel().Get(), cel.Get());
    // The records it was made from are unchanged.
    EXPECT_EQ(masked->GetLevelCount(), 3);
    EXPECT_EQ(masked->GetPickedElement().Get(), static_cast<CDbElement*>(mask.Get()));

    // Dropping inner moves mask from level 1 to level 0 together with both its marks; the group,
    // now level 1, has none.
    TRkPtr<CPickInfo> parent = deepest->GetParentPick();
    EXPECT_EQ(parent->GetPickedElement().Get(), static_cast<CDbElement*>(mask.Get()));
    EXPECT_TRUE(parent->IsMaskLevel(0));
    EXPECT_FALSE(parent->IsMaskLevel(1));
    EXPECT_TRUE(parent->IsInsideMask(0));
    EXPECT_FALSE(parent->IsInsideMask(1));
    // Out of the mask: the element the mask belongs to.
    TRkPtr<CPickInfo> popped = deepest->PopMarkedLevels();
    EXPECT_EQ(popped->GetPickedElement().Get(), static_cast<CDbElement*>(group.Get()));
    EXPECT_FALSE(popped->IsInsideMask(0));
    EXPECT_FALSE(popped->IsMaskLevel(0));
    EXPECT_EQ(inGroup->PopMarkedLevels().Get(), inGroup.Get());
}

TEST_F(PickInfo, DescendChoosesTheLevelKind) {
    TRkPtr<CPickInfo> base = CPickInfo::Create(CelOf(*m_root, 0, 0), m_root->GetLayerAt(0), 0, m_root);
    TRkPtr<CFakeElement> element = CFakeElement::Create();
    EXPECT_FALSE(CPickInfo::Descend(base, element, true, true)->IsMaskLevel(0));
    EXPECT_TRUE(CPickInfo::Descend(base, element, false, true)->IsMaskLevel(0));
    EXPECT_EQ(CPickInfo::Descend(base, element, false, false).Get(), base.Get());
    EXPECT_EQ(CodeOf([&] { CPickInfo::Descend(nullptr, element, true, false); }), EInternalError::kCode);
}

}  // namespace
