#include "document/pick_info.h"

#include <gtest/gtest.h>

#include "document/current_document.h"
#include "document/element_fakes.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"

namespace {

class PickInfo : public ::testing::Test {
protected:
    void SetUp() override { m_root = MakeRoot(m_strings); }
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
    EXPECT_EQ(deepest->GetMaskLevels(), 0b010u);
    EXPECT_EQ(deepest->GetInsideMaskLevels(), 0b011u);
    EXPECT_EQ(deepest->GetCel().Get(), cel.Get());
    // The records it was made from are unchanged.
    EXPECT_EQ(masked->GetLevelCount(), 3);
    EXPECT_EQ(masked->GetPickedElement().Get(), static_cast<CDbElement*>(mask.Get()));

    TRkPtr<CPickInfo> parent = deepest->GetParentPick();
    EXPECT_EQ(parent->GetPickedElement().Get(), static_cast<CDbElement*>(mask.Get()));
    EXPECT_EQ(parent->GetMaskLevels(), 0b01u);
    EXPECT_EQ(parent->GetInsideMaskLevels(), 0b01u);
    // Out of the mask: the element the mask belongs to.
    TRkPtr<CPickInfo> popped = deepest->PopMarkedLevels();
    EXPECT_EQ(popped->GetPickedElement().Get(), static_cast<CDbElement*>(group.Get()));
    EXPECT_EQ(popped->GetInsideMaskLevels(), 0u);
    EXPECT_EQ(inGroup->PopMarkedLevels().Get(), inGroup.Get());
}

TEST_F(PickInfo, DescendChoosesTheLevelKind) {
    TRkPtr<CPickInfo> base = CPickInfo::Create(CelOf(*m_root, 0, 0), m_root->GetLayerAt(0), 0, m_root);
    TRkPtr<CFakeElement> element = CFakeElement::Create();
    EXPECT_EQ(CPickInfo::Descend(base, element, true, true)->GetMaskLevels(), 0u);
    EXPECT_EQ(CPickInfo::Descend(base, element, false, true)->GetMaskLevels(), 1u);
    EXPECT_EQ(CPickInfo::Descend(base, element, false, false).Get(), base.Get());
    EXPECT_EQ(CodeOf([&] { CPickInfo::Descend(nullptr, element, true, false); }), EInternalError::kCode);
}

}  // namespace
