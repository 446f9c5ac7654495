/*
 * Checks which areas an invalidation helper announces and which elements it tells to drop their
 * renderings. A test stacks levels on m_base to form a pick record, puts the record in the
 * helper's first or second list and calls one of the Invalidate methods. The areas arrive at the
 * counter observing the database, and each CLevel logs the flags it receives. Announcing an area
 * and invalidating an element are separate results, so the tests check both.
 */
#include "document/inval_helper.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/current_document.h"
#include "document/database.h"
#include "document/pick_info.h"
#include "document/root_fakes.h"
#include "document/bitmap/image.h"
#include "document/render/renderer.h"
#include "document/render/renderer_fakes.h"

namespace {

// One level of a pick path: its kind-1 bounds tell the announcements apart;
// it records every Invalidate.
class CLevel final : public CDbElement {
public:
    static TRkPtr<CLevel> Create(float left, bool container) {
        return RkAdopt(new (std::nothrow) CLevel(left, container));
    }
    // Every kind gets the same square, one unit wide, so the left edge alone identifies a level.
    // Levels used in one test need different left edges.
    void GetBounds(int32_t, FRect& rect) override { rect = {m_left, 0, m_left + 1, 1}; }
    bool IsContainer() const override { return m_container; }
    // The flags are logged first and then passed on, so the invalidation of the base class still
    // takes place.
    void Invalidate(uint32_t flags) override {
        invalidations.push_back(flags);
        CDbElement::Invalidate(flags);
    }
    std::vector<uint32_t> invalidations;

private:
    CLevel(float left, bool container) : m_left(left), m_container(container) {}
    float m_left;
    bool m_container;
};

TRkPtr<CLevel> Leaf(float left) { return CLevel::Create(left, false); }
TRkPtr<CLevel> Group(float left) { return CLevel::Create(left, true); }

class InvalHelper : public ::testing::Test {
protected:
    // The observer is added last, so nothing announced while the document is being created reaches
    // the counter. The resource scope stays open for the whole set-up.
    void SetUp() override {
        CRkResourceModuleScope scope(m_strings.Module());
        const FRect canvas = {0, 0, 100, 80};
        const DbResolution resolution{72.0f, 0};
        m_database = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
        m_root = m_database->GetRoot();
        m_cel = CelOf(*m_root, 0, 0);
        m_base = CPickInfo::Create(m_cel, m_root->GetLayerAt(0), 0, m_root);
        m_database->AddObserver(1, m_counter);
    }
    // The dictionaries are held by UDbEngine, outside the fixture, and would otherwise outlive the
    // test.
    void TearDown() override { UDbEngine::SetDocDicts(nullptr, nullptr); }

    // Left edges of the announced areas, each grown by 1 pixel.
    std::vector<float> AnnouncedLefts() const {
        // Undoes the growth: a level at 20 is announced with its left edge at 19 and is listed
        // here as 20 again.
        std::vector<float> lefts;
        for (const FRect& area : m_counter->areas)
            lefts.push_back(area.left + 1);
        return lefts;
    }

    // Declared first and therefore destroyed last, after the document and everything taken from
    // it.
    CRootStrings m_strings;
    TRkPtr<CDbDatabase> m_database;
    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbCel> m_cel;
    TRkPtr<CPickInfo> m_base;
    TRkPtr<CAreaCounter> m_counter = CAreaCounter::Create();
};

TEST_F(InvalHelper, AnElementHeldByTheCelTouchesNothing) {
    TRkPtr<CLevel> element = Leaf(10);
    TRkPtr<IRkCmdInvalHelper> helper = CRkCmdInvalHelper::Create();
    // Only the cel lies above the element, so there is no level in between to redraw, whichever
    // list holds the record. The null record is accepted and adds nothing.
    helper->AddToFirstList(m_base->PushLevel(element));
    helper->AddToSecondList(m_base->PushLevel(element));
    helper->AddToFirstList(nullptr);
    helper->InvalidateWithCaches(m_database.Get());
    EXPECT_TRUE(m_counter->areas.empty());
    EXPECT_TRUE(element->invalidations.empty());
}

TEST_F(InvalHelper, AGroupAboveTheElementIsRedrawnAndDropsBothRenderings) {
    TRkPtr<CLevel> group = Group(20);
    TRkPtr<CLevel> element = Leaf(10);
    TRkPtr<IRkCmdInvalHelper> helper = CRkCmdInvalHelper::Create();
    helper->AddToFirstList(m_base->PushLevel(group)->PushLevel(element));
    helper->InvalidateWithCaches(m_database.Get());
    // Only the group at 20 is announced; the picked element at 10 is not. The value 3 has both
    // rendering bits set.
    EXPECT_EQ(AnnouncedLefts(), std::vector<float>{20});
    EXPECT_EQ(group->invalidations, std::vector<uint32_t>{3});
    EXPECT_TRUE(element->invalidations.empty());
}

TEST_F(InvalHelper, LeavesInBetweenCountOnlyWhenMaskedInsideAMaskOrForced) {
    // element, plain leaf P, masked leaf M, leaf Q inside a mask, group G, cel.
    TRkPtr<CLevel> group = Group(40);
    TRkPtr<CLevel> insideMask = Leaf(30);
    TRkPtr<CLevel> masked = Leaf(20);
    masked->SetMask(Leaf(90), 0x01, false);
    // Setting the mask may already have logged flags, and only those sent by the helper matter
    // below.
    masked->invalidations.clear();
    TRkPtr<CLevel> plain = Leaf(10);
    TRkPtr<CLevel> element = Leaf(0);
    // The record is built from the outside in, while the announcements come from the inside out:
    // 10, 20, 30, 40.
    TRkPtr<CPickInfo> record = m_base->PushLevel(group)
                                   ->PushMaskLevel(insideMask)
                                   ->PushLevel(masked)
                                   ->PushLevel(plain)
                                   ->PushLevel(element);
    // The inside-mask mark carries down from Q to M and P: all three count.
    {
        TRkPtr<IRkCmdInvalHelper> helper = CRkCmdInvalHelper::Create();
        helper->AddToFirstList(record);
        helper->InvalidateWithCaches(m_database.Get());
        EXPECT_EQ(AnnouncedLefts(), (std::vector<float>{10, 20, 30, 40}));
        // Being announced does not imply dropping a rendering: the plain leaf and the one inside
        // the mask receive no flags, the masked leaf receives 1 and the group 3.
        EXPECT_TRUE(plain->invalidations.empty());
        EXPECT_EQ(masked->invalidations, std::vector<uint32_t>{1});
        EXPECT_TRUE(insideMask->invalidations.empty());
        EXPECT_EQ(group->invalidations, std::vector<uint32_t>{3});
    }
    // Without masks around, a plain leaf counts only from the second list.
    TRkPtr<CLevel> lone = Leaf(50);
    TRkPtr<CPickInfo> plainRecord = m_base->PushLevel(lone)->PushLevel(Leaf(60));
    m_counter->areas.clear();
    {
        TRkPtr<IRkCmdInvalHelper> helper = CRkCmdInvalHelper::Create();
        helper->AddToFirstList(plainRecord);
        helper->InvalidateWithCaches(m_database.Get());
        EXPECT_TRUE(m_counter->areas.empty());
        EXPECT_TRUE(lone->invalidations.empty());
        // The same helper now also has the record in its second list, which forces the leaf: it is
        // announced once and gets both bits.
        helper->AddToSecondList(plainRecord);
        helper->InvalidateWithCaches(m_database.Get());
        EXPECT_EQ(AnnouncedLefts(), std::vector<float>{50});
        EXPECT_EQ(lone->invalidations, std::vector<uint32_t>{3});
    }
}

TEST_F(InvalHelper, TheRendererStepNeverDropsImagesAndSparedElementsAreSkipped) {
    TRkPtr<CLevel> outer = Group(30);
    TRkPtr<CLevel> inner = Group(20);
    TRkPtr<CPickInfo> record = m_base->PushLevel(outer)->PushLevel(inner)->PushLevel(Leaf(0));
    TRkPtr<IRkCmdInvalHelper> helper = CRkCmdInvalHelper::Create();
    helper->AddToFirstList(record);
    // This step announces both groups but sends no flags to either of them.
    helper->InvalidateRenderer(m_database.Get());
    EXPECT_EQ(AnnouncedLefts(), (std::vector<float>{20, 30}));
    EXPECT_TRUE(inner->invalidations.empty());
    EXPECT_TRUE(outer->invalidations.empty());

    m_counter->areas.clear();
    // The two elements are spared from different things. The inner group is left out of the
    // announcements yet gets flags 3; the outer group is announced at 30 but keeps its renderings.
    helper->Invalidate(m_database.Get(), true, true, inner.Get(), outer.Get());
    EXPECT_EQ(AnnouncedLefts(), std::vector<float>{30});
    EXPECT_EQ(inner->invalidations, std::vector<uint32_t>{3});
    EXPECT_TRUE(outer->invalidations.empty());
    helper->Invalidate(nullptr, true, true, nullptr, nullptr);
    // Without a database nothing is announced, so the one area from the call before is still the
    // only one.
    EXPECT_EQ(m_counter->areas.size(), 1u);
}

}  // namespace
