/*
 * Files small test looks in a dictionary of dictionaries, category name first and internal name
 * second, and reads them back by lookup and by enumeration. Looks are told apart by an integer tag
 * kept in their counting base, so a result can be checked even where two looks share both names.
 * The fixture compares the number of live counted objects at the end of each test, which makes the
 * tests check ownership as well as answers. The last test covers picking a default entry from a
 * plain dictionary.
 */
#include "document/look/look_dict.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "support/counted_object.h"

namespace {

// The tag and the live count come from CCountedObject; IDbLook supplies the interface the
// dictionary files by. The tag is not reachable through IDbLook, so TagOf has to cast across to
// the other base.
class CTestLook final : public CCountedObject, public IDbLook {
public:
    // The constructor is private, so looks are made here and held by a counted pointer from the
    // start.
    static TRkPtr<CTestLook> Create(const char16_t* category, const char16_t* name, int32_t tag) {
        return RkAdopt(new (std::nothrow) CTestLook(category, name, tag));
    }
    TRkPtr<CRkString> GetInternalName() const override { return m_name; }
    TRkPtr<CRkString> GetCategory() const override { return m_category; }
    TRkPtr<CRkString> GetUserName() const override { return nullptr; }
    TRkPtr<CRkString> GetDisplayName() const override { return nullptr; }
    bool IsNameLocked() const override { return false; }
    bool SetName(TRkPtr<CRkString>) override { return false; }
    bool ReplaceColor(uint32_t, const uint32_t*) override { return false; }
    bool SnapColorsToWebSafe(bool) override { return false; }
    bool IsEqual(const IDbLook* other) const override { return other == this; }
    // Hands back this same object and ignores the matrix and the number, so a "clone" is not a new
    // counted object.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override {
        return TRkPtr<IDbLook>(const_cast<CTestLook*>(this));
    }

private:
    CTestLook(const char16_t* category, const char16_t* name, int32_t tag)
        : CCountedObject(tag), m_category(CRkString::FromText(category)), m_name(CRkString::FromText(name)) {}
    TRkPtr<CRkString> m_category;
    TRkPtr<CRkString> m_name;
};

TRkPtr<CRkString> Key(const char16_t* text) { return CRkString::FromText(text); }

// The cast goes to a sibling base and uses the reference form, which throws std::bad_cast for an
// object of another kind. The handle must not be null, so tests check a doubtful lookup before
// they come here.
int32_t TagOf(const TRkPtr<IRkObject>& look) { return dynamic_cast<const CCountedObject&>(*look).GetTag(); }

// Uses up the enumeration it is given and keeps the order. It needs a real enumeration:
// EnumerateCategory can answer null, which must not be passed in.
std::vector<int32_t> Drain(const TRkPtr<IEnumeration>& looks) {
    std::vector<int32_t> tags;
    while (looks->HasMoreElements())
        tags.push_back(TagOf(looks->Next()));
    return tags;
}

class LookRegistry : public ::testing::Test {
protected:
    // Runs after the test body has ended and its local handles are gone, so whatever is still
    // counted here is held by something that outlived the test.
    void TearDown() override { EXPECT_EQ(m_live.Leaked(), 0); }
    CLiveObjectCheck m_live;
};

TEST_F(LookRegistry, TheSameCategoryAndNameKeepsTheSecondLook) {
    TRkPtr<CDbLookDict> looks = CDbLookDict::Create();
    looks->AddToCategory(CTestLook::Create(u"fc_Solid", u"fn_Normal", 1));
    looks->AddToCategory(CTestLook::Create(u"fc_Solid", u"fn_Normal", 2));
    looks->AddToCategory(nullptr);
    // The count is of top-level entries, here the single category fc_Solid; the null look added
    // nothing.
    EXPECT_EQ(looks->GetCount(), 1);
    // Two looks were made and one is alive, so the second add let go of the first.
    EXPECT_EQ(m_live.Leaked(), 1);
    // The key handles are temporaries that last until the end of the full statement, so the raw
    // pointers stay valid during the call.
    TRkPtr<IDbLook> found = looks->FindInCategory(Key(u"fc_Solid").Get(), Key(u"fn_Normal").Get());
    ASSERT_TRUE(found);
    EXPECT_EQ(TagOf(found), 2);
    // The category holds a plain dictionary.
    EXPECT_TRUE(RkCast<CRkDict>(looks->GetValueByName(u"fc_Solid")));
}

TEST_F(LookRegistry, MissingLevelsAndOtherKindsFindNothing) {
    TRkPtr<CDbLookDict> looks = CDbLookDict::Create();
    looks->AddToCategory(CTestLook::Create(u"bc_Pencil", u"bn_1", 1));
    looks->SetLongByName(u"not a category", 4);
    // Three different misses give the same null: no such category, no such name in a category that
    // exists, and a category entry that is a number.
    EXPECT_FALSE(looks->FindInCategory(Key(u"bc_Basic").Get(), Key(u"bn_1").Get()));
    EXPECT_FALSE(looks->FindInCategory(Key(u"bc_Pencil").Get(), Key(u"bn_2").Get()));
    EXPECT_FALSE(looks->FindInCategory(Key(u"not a category").Get(), Key(u"bn_1").Get()));
    EXPECT_FALSE(looks->EnumerateCategory(Key(u"not a category").Get()));
    EXPECT_FALSE(looks->EnumerateCategory(Key(u"bc_Basic").Get()));
    // A value of another kind under the category is replaced by a dictionary.
    looks->AddToCategory(CTestLook::Create(u"not a category", u"bn_1", 2));
    EXPECT_EQ(TagOf(looks->FindInCategory(Key(u"not a category").Get(), Key(u"bn_1").Get())), 2);
}

TEST_F(LookRegistry, EnumerationsFollowTheEntryOrder) {
    TRkPtr<CDbLookDict> looks = CDbLookDict::Create();
    looks->SetSorted(false);  // insertion order, to know the expected order
    looks->AddToCategory(CTestLook::Create(u"gc_Linear", u"gn_A", 1));
    looks->AddToCategory(CTestLook::Create(u"ec_Shadow", u"en_A", 2));
    looks->AddToCategory(CTestLook::Create(u"gc_Linear", u"gn_B", 3));
    looks->SetLongByName(u"skipped", 0);
    // The category dictionaries are sorted by address: take their own order.
    TRkPtr<CRkDict> linear = RkCast<CRkDict>(looks->GetValueByName(u"gc_Linear"));
    // The order within the category is read by index and may be 1, 3 or 3, 1; the enumeration must
    // agree with whichever it is.
    std::vector<int32_t> linearOrder;
    for (int32_t i = 0; i < linear->GetCount(); ++i)
        linearOrder.push_back(TagOf(linear->GetValueAt(i)));
    EXPECT_EQ(Drain(looks->EnumerateCategory(Key(u"gc_Linear").Get())), linearOrder);
    std::vector<int32_t> all = linearOrder;
    // The other category was added second and holds one look, so 2 comes last. The number stored
    // as "skipped" adds nothing.
    all.push_back(2);
    EXPECT_EQ(Drain(looks->EnumerateAll()), all);
    // With nothing filed, EnumerateAll still gives an enumeration, unlike EnumerateCategory for an
    // unknown category.
    EXPECT_TRUE(Drain(CDbLookDict::Create()->EnumerateAll()).empty());
}

// The default texture: the entry named by string 10586 of the current module,
// else the first entry (an unsorted dictionary, so the first one added).
TEST_F(LookRegistry, DefaultEntryIsTheNamedTextureOrTheFirst) {
    TRkPtr<CRkDict> textures = CRkDict::Create();
    textures->SetSorted(false);
    textures->SetValueByName(u"Burlap", CCountedObject::Create(1));
    textures->SetValueByName(u"Grain", CCountedObject::Create(2));

    EXPECT_EQ(TagOf(CDbLookDict::GetDefaultEntry(textures.Get())), 1) << "the library names no texture";
    CRkResourceModule module;
    module.AddString(10586, u"Grain");
    {
        // The module is current only inside this block. The string names Grain, so the second
        // entry wins over the first.
        CRkResourceModuleScope scope(module);
        EXPECT_EQ(TagOf(CDbLookDict::GetDefaultEntry(textures.Get())), 2);
    }
    // With no first entry to fall back on, an empty dictionary gives null, just as a null one
    // does.
    EXPECT_FALSE(CDbLookDict::GetDefaultEntry(CRkDict::Create().Get()));
    EXPECT_FALSE(CDbLookDict::GetDefaultEntry(nullptr));
}

}  // namespace
