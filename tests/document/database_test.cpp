/*
 * Drives CDbDatabase through its public calls and checks what can be seen from outside: the root
 * it makes, the export slots, the list of changed masters and what the renderer announces. Most
 * tests build a document with MakeDocument, change it, and compare values or object identities.
 * Fakes stand at the edges: one records the libraries given to the new-document hook, one records
 * announced areas, and the fake instances log each binding in order. The hook and the engine
 * dictionaries are set through static calls, so a test that touches them must put them back before
 * the next one runs.
 */
#include "document/database.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/bounds_support.h"
#include "document/current_document.h"
#include "document/element_fakes.h"
#include "document/export_options_holder.h"
#include "document/frame_info.h"
#include "document/group.h"
#include "document/look/look_dict.h"
#include "document/look/new_document_looks.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "document/render/renderer.h"

namespace {

// Records every area the renderer announces under message id 1.
class CAreaObserver final : public CRkObject, public IObserver {
public:
    static TRkPtr<CAreaObserver> Create() { return RkAdopt(new (std::nothrow) CAreaObserver()); }
    // The message carries no area. It is read from the renderer's static accessor, so it has to be
    // copied here, while the notification is running.
    bool Notify(IObservable*, uint32_t) override {
        areas.push_back(CDbRenderer::GetAnnouncedRect());
        if (onNotify)
            onNotify();
        return true;
    }
    std::vector<FRect> areas;
    // Optional; runs after the area is stored. It lets a test look at the database in the middle
    // of a notification, when a change is only half done.
    std::function<void()> onNotify;
};

// Base of the fixtures below. Documents held in a test's local variables are gone before TearDown
// runs, while m_strings lives as long as the fixture, so the resource module outlasts them.
class DatabaseTest : public ::testing::Test {
protected:
    // The dictionaries are set through a static call and would otherwise carry over from one test
    // to the next.
    void TearDown() override { UDbEngine::SetDocDicts(nullptr, nullptr); }

    // Makes a 100 by 80 canvas at the origin, opaque white unless a colour is given. The null
    // argument means that no metadata is supplied, so the document makes its own.
    TRkPtr<CDbDatabase> MakeDocument(uint32_t canvasColor = 0xFFFFFFFF) {
        // Creation needs the resource module current; the scope ends with this method, so the
        // tests go on without it.
        CRkResourceModuleScope scope(m_strings.Module());
        const FRect canvas = {0, 0, 100, 80};
        const DbResolution resolution{72.0f, 0};
        return CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, canvasColor);
    }

    CRootStrings m_strings;
};

// Adds nothing to DatabaseTest. The empty fixtures in this file give each group of tests a suite
// name of its own, which a test filter can select.
class DatabaseCreation : public DatabaseTest {};

// Records which libraries the new-document hook was handed.
class CRecordingLooks final : public IDbNewDocumentLooks {
public:
    void AddStandardFills(CDbLookDict& fills) override { calls.push_back({'F', &fills}); }
    void AddMissingEffectLooks(CDbLookDict& effects) override { calls.push_back({'E', &effects}); }
    // The addresses are only compared, never followed: nothing here keeps a library alive after
    // the call.
    std::vector<std::pair<char, const CDbLookDict*>> calls;
};

// A new database first asks the hook for the standard fills in a library of
// its own (to add those the root lacks); a new document then hands its fill
// library, then its effect library, to the hook, once each. Without a hook
// both stay empty.
TEST_F(DatabaseCreation, ANewDocumentsLibrariesGoThroughTheInstalledHook) {
    CRecordingLooks looks;
    // SetHook returns the hook it replaces. Null here shows that no earlier test left one
    // installed.
    ASSERT_EQ(UDbNewDocumentLooks::SetHook(&looks), nullptr);
    const TRkPtr<CDbDatabase> database = MakeDocument();
    // The hook is removed straight after creation and before the first ASSERT below, because a
    // failing ASSERT returns at once and would leave the static hook pointing at the dead local.
    EXPECT_EQ(UDbNewDocumentLooks::SetHook(nullptr), &looks);
    const TRkPtr<CDbRootElem> root = database->GetRoot();
    ASSERT_TRUE(root->GetFillLibrary());
    ASSERT_TRUE(root->GetEffectLibrary());
    EXPECT_NE(root->GetFillLibrary().Get(), root->GetEffectLibrary().Get());
    ASSERT_EQ(looks.calls.size(), 3u);
    EXPECT_EQ(looks.calls[0].first, 'F');
    EXPECT_NE(looks.calls[0].second, root->GetFillLibrary().Get());
    // Built from the root's own libraries in the expected order, fills and then effects. The
    // comparison starts at the second call because the first one got a different library.
    const std::vector<std::pair<char, const CDbLookDict*>> want = {{'F', root->GetFillLibrary().Get()},
                                                                   {'E', root->GetEffectLibrary().Get()}};
    EXPECT_EQ(std::vector(looks.calls.begin() + 1, looks.calls.end()), want);

    // Made after the hook was removed, so its libraries must be empty and the call count must stay
    // at 3.
    const TRkPtr<CDbDatabase> plain = MakeDocument();
    EXPECT_FALSE(plain->GetRoot()->GetFillLibrary()->EnumerateAll()->HasMoreElements());
    EXPECT_FALSE(plain->GetRoot()->GetEffectLibrary()->EnumerateAll()->HasMoreElements());
    EXPECT_EQ(looks.calls.size(), 3u);
}

TEST_F(DatabaseCreation, ANewDocumentHasTheDefaultFrameSettingsAndNoOptions) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    ASSERT_TRUE(database->GetRoot());
    EXPECT_EQ(database->GetRoot()->GetLayerCount(), 2);
    for (int32_t slot = 0; slot < CDbDatabase::kExportSlotCount; ++slot)
        EXPECT_EQ(database->GetExportSlot(slot), nullptr);
    // With all slots empty there is no frame list to consult, so any index gets the default
    // record: delay 7, disposal 0, included, no name.
    for (int32_t frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        TRkPtr<CDbFrameInfo> info = database->GetFrameInfo(frame);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetDelay(), 7);
        EXPECT_EQ(info->GetDisposal(), 0);
        EXPECT_EQ(info->GetIncluded(), 1);
        EXPECT_EQ(info->GetName(), nullptr);
    }
    // No options anywhere: the target keeps what it holds.
    CDbExportOptions target;
    // Differs from the 0 that a fresh record holds, so a target that was reset instead of left
    // alone would show up.
    target.format = 5;
    database->ApplyExportOptions(&target, 0);
    database->ApplyExportOptions(&target, 3);
    EXPECT_EQ(target.format, 5);
    EXPECT_FALSE(database->CanUndo());
    EXPECT_EQ(database->GetReaderMark(), 0);
    // The call is visible from outside through the reader mark, which goes from 0 to 1.
    database->MarkFlag81();
    EXPECT_EQ(database->GetReaderMark(), 1);
}

TEST_F(DatabaseCreation, TheMissingTemplateIsNoError) {
    // Opening the stream directly throws, yet the document made next still arrives with the
    // requested canvas colour and an empty slot 0.
    EXPECT_EQ(CodeOf([] { URkResource::OpenPrdfStream(nullptr); }), EResourceNotFound::kCode);
    TRkPtr<CDbDatabase> database = MakeDocument(0x00FFFFFF);
    ASSERT_TRUE(database);
    EXPECT_EQ(database->GetRoot()->GetCanvasColor(), 0x00FFFFFFu);
    EXPECT_EQ(database->GetExportSlot(0), nullptr);
}

TEST_F(DatabaseCreation, TheDocumentMetadataCarriesTheCreationDate) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    TRkPtr<CRkDict> metadata = database->GetRoot()->GetMetadata();
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->GetValueByName(u"CreationTime"));
    // A dictionary the caller gives is the root's own, left as it is.
    TRkPtr<CRkDict> given = CRkDict::Create();
    // CreateDocument is called directly here, without MakeDocument, so the test must make the
    // resource module current itself.
    CRkResourceModuleScope scope(m_strings.Module());
    const FRect canvas = {0, 0, 10, 10};
    const DbResolution resolution{72.0f, 0};
    TRkPtr<CDbDatabase> other = CDbDatabase::CreateDocument(&canvas, &resolution, given, 0xFFFFFFFF);
    EXPECT_EQ(other->GetRoot()->GetMetadata().Get(), given.Get());
    EXPECT_FALSE(given->GetValueByName(u"CreationTime"));
}

TEST_F(DatabaseCreation, DefaultPathAttributesStartUnsetAndKeepTheSentinelColours) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(database->GetDefaultPathAttributes(i).brushColor, CDbDatabase::kUnsetColor);
        EXPECT_EQ(database->GetDefaultPathAttributes(i).fillColor, CDbDatabase::kUnsetColor);
    }
    // The reader's mask leaves both colours out, so they stay unset.
    CDbPathAttributes stored;
    // Both colours differ from the sentinel, so a mask that let either one through would be
    // caught. The stroke placement is what the mask does let through, and one call writes it to
    // both attribute sets.
    stored.brushColor = 0xFF102030;
    stored.fillColor = 0xFF405060;
    stored.strokePlacement = 2;
    EXPECT_TRUE(database->ApplyToPathAttributes(&stored, CDbDatabase::kReaderAttributeMask));
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(database->GetDefaultPathAttributes(i).brushColor, CDbDatabase::kUnsetColor);
        EXPECT_EQ(database->GetDefaultPathAttributes(i).fillColor, CDbDatabase::kUnsetColor);
        EXPECT_EQ(database->GetDefaultPathAttributes(i).strokePlacement, 2u);
    }
    // Nothing left to change: the second merge reports no change.
    EXPECT_FALSE(database->ApplyToPathAttributes(&stored, CDbDatabase::kReaderAttributeMask));
    // Null attributes are refused with EBadParam rather than treated as nothing to merge.
    EXPECT_EQ(CodeOf([&] { database->ApplyToPathAttributes(nullptr, 1); }), EBadParam::kCode);
}

TEST_F(DatabaseCreation, TheFiltersGetNoTargetMask) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    // Filled with non-empty values first, so that the reset to the empty rectangle can be seen.
    // The bounds pointer itself is optional, as the null call below shows.
    FRect bounds = {1, 2, 3, 4};
    EXPECT_EQ(UElemUtils::GetTargetMaskAndBounds(database.Get(), &bounds), nullptr);
    ExpectFRect(bounds, kEmptyFRect);
    EXPECT_EQ(UElemUtils::GetTargetMaskAndBounds(database.Get(), nullptr), nullptr);
}

class DatabaseMatte : public DatabaseTest {};

TEST_F(DatabaseMatte, FollowsTheCanvasUntilSetExplicitly) {
    constexpr struct {
        uint32_t canvas;
        uint32_t want;
        const char* why;
    } kCases[] = {
        {0x00FFFFFF, 0xFFFFFFFF, "transparent canvas: no matte"},
        {0xFFFFFFFF, 0x00FFFFFF, "opaque canvas: white"},
        {0x01000000, 0x00FFFFFF, "any alpha counts"},
    };
    // The alpha byte alone decides. 0x00FFFFFF has alpha 0 and gives 0xFFFFFFFF; 0xFFFFFFFF and
    // 0x01000000 both have a non-zero alpha and give 0x00FFFFFF, although the second is black. A
    // matte derived this way reports isSet as 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbDatabase> database = MakeDocument(c.canvas);
        const CDbExportMatte matte = database->GetExportMatte();
        EXPECT_EQ(matte.color, c.want);
        EXPECT_EQ(matte.isSet, 0);
    }
    // Uses the canvas whose derived matte would be 0xFFFFFFFF, so the green read back can only be
    // the explicit one. Passing null does not clear it.
    TRkPtr<CDbDatabase> database = MakeDocument(0x00FFFFFF);
    const CDbExportMatte explicitMatte{0xFF00FF00, 1};
    database->SetExportMatte(&explicitMatte);
    database->SetExportMatte(nullptr);
    EXPECT_EQ(database->GetExportMatte().color, 0xFF00FF00u);
    EXPECT_EQ(database->GetExportMatte().isSet, 1);
}

class DatabaseExportSlots : public DatabaseTest {};

TEST_F(DatabaseExportSlots, TheFirstInstallFillsEverySlotUntilAnotherSlotIsUsed) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    CDbExportOptions options;
    options.format = 1;
    // The slots are all empty, so this one install gives each of the four a record with format 1.
    database->SetExportOptions(&options, 0);
    for (int32_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(database->GetExportSlot(slot));
        EXPECT_EQ(database->GetExportSlot(slot)->GetOptionsPtr()->format, 1);
    }
    // The four are holders of their own, not one shared.
    EXPECT_NE(database->GetExportSlot(0), database->GetExportSlot(1));
    // The same options object is changed and installed again. That slots 1 and 3 still read 1 at
    // the end shows that a slot holds a copy and not the caller's record.
    options.format = 4;
    database->SetExportOptions(&options, 2);
    options.format = 0;
    database->SetExportOptions(&options, 0);
    // Slot 0 took the last install (0) and slot 2 its own (4). Slots 1 and 3 keep the 1 from the
    // first install, because after slot 2 was used the new install into slot 0 no longer spread.
    const int32_t want[] = {0, 1, 4, 1};
    for (int32_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(database->GetExportSlot(slot)->GetOptionsPtr()->format, want[slot]);
    }
    // A slot outside 0..3 and null options change nothing.
    options.format = 7;
    database->SetExportOptions(&options, 4);
    database->SetExportOptions(&options, -1);
    database->SetExportOptions(nullptr, 0);
    // Slot 0 still has the 0 from the last valid install; the 7 was not taken.
    EXPECT_EQ(database->GetExportSlot(0)->GetOptionsPtr()->format, 0);
}

TEST_F(DatabaseExportSlots, InstallingIntoSlotTwoChangesOnlySlotTwo) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    CDbExportOptions options;
    options.format = 1;
    database->SetExportOptions(&options, 0);
    // Holding references keeps the old holders alive, so a new holder cannot get a freed address
    // and pass for the old one in the comparison below.
    TRkPtr<CDbExportOptionsHolder> before[4];
    for (int32_t slot = 0; slot < 4; ++slot)
        before[slot] = database->GetExportSlot(slot);
    options.format = 4;
    database->SetExportOptions(&options, 2);
    for (int32_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        // An install puts a new holder in the slot instead of editing the old one, so identity
        // must change for slot 2 and stay the same for the other three.
        EXPECT_EQ(database->GetExportSlot(slot) == before[slot], slot != 2);
    }
    EXPECT_EQ(database->GetExportSlot(2)->GetOptionsPtr()->format, 4);
}

TEST_F(DatabaseExportSlots, ApplyFallsBackToSlotZeroAndGivesAListOfItsOwn) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    database->GetRoot()->SetFrameCount(2);
    CDbExportOptions options;
    options.format = 1;
    options.frameList = CVector::CreateEmpty();
    options.frameList->Append(CDbFrameInfo::Create(0, 20, 1, nullptr, 0));
    // Only slot 2 used: slots 0, 1 and 3 stay empty.
    database->SetExportOptions(&options, 2);
    EXPECT_EQ(database->GetExportSlot(0), nullptr);
    // Slot 1 is empty and so is slot 0, its fallback, so the target keeps its format 0. The filled
    // slot 2 is not searched.
    CDbExportOptions target;
    database->ApplyExportOptions(&target, 1);
    EXPECT_EQ(target.format, 0);
    // Now the fallback has something to give: asking for slot 1 yields slot 0's format 1.
    database->SetExportOptions(&options, 0);
    database->ApplyExportOptions(&target, 1);
    EXPECT_EQ(target.format, 1);
    ASSERT_TRUE(target.frameList);
    // The target must be able to change its list without altering the one the slot holds.
    EXPECT_NE(target.frameList.Get(), database->GetExportSlot(0)->GetOptionsPtr()->frameList.Get());
    // A null target is accepted; the call just has to return without throwing.
    database->ApplyExportOptions(nullptr, 0);
}

TEST_F(DatabaseExportSlots, ALongFrameListIsCutToTheFrameCount) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    database->GetRoot()->SetFrameCount(3);
    CDbExportOptions options;
    options.frameList = CVector::CreateEmpty();
    // The second argument is the delay. Five records are two more than the three frames set above.
    for (int32_t delay = 1; delay <= 5; ++delay)
        options.frameList->Append(CDbFrameInfo::Create(0, delay, 1, nullptr, 0));
    database->SetExportOptions(&options, 0);
    // The cut is made on the slot's own list: the caller's still has 5 records while the held one
    // has 3.
    EXPECT_EQ(options.frameList->GetCount(), 5);
    const IVector* held = database->GetExportSlot(0)->GetOptionsPtr()->frameList.Get();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetCount(), 3);
}

// Index 0 and 1 are frame records from the list. Index 2 holds a dictionary and index 5 lies past
// the end, so both fall back to the default record.
TEST_F(DatabaseExportSlots, FrameInfoComesFromTheListOrTheDefaults) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    database->GetRoot()->SetFrameCount(3);
    TRkPtr<CDbFrameInfo> second = CDbFrameInfo::Create(2, 40, 0, nullptr, 0);
    CDbExportOptions options;
    options.frameList = CVector::CreateEmpty();
    options.frameList->Append(CDbFrameInfo::Create(1, 30, 1, nullptr, 0));
    options.frameList->Append(second);
    options.frameList->Append(CRkDict::Create());  // not a frame record
    database->SetExportOptions(&options, 0);

    // The list's own record comes back, not a copy, so a caller that changes it changes what the
    // slot holds.
    EXPECT_EQ(database->GetFrameInfo(1).Get(), second.Get());
    EXPECT_EQ(database->GetFrameInfo(0)->GetDelay(), 30);
    TRkPtr<CDbFrameInfo> fallback = database->GetFrameInfo(5);
    EXPECT_EQ(fallback->GetDelay(), 7);
    // Both fallbacks return the same object: the default record is shared between callers.
    EXPECT_EQ(database->GetFrameInfo(2).Get(), fallback.Get());
    // With a list present, a negative index goes to the list's range check and throws instead of
    // falling back.
    EXPECT_EQ(CodeOf([&] { database->GetFrameInfo(-1); }), EArrayIndexOutOfBounds::kCode);
    // Without a list a negative frame is just not covered.
    TRkPtr<CDbDatabase> plain = MakeDocument();
    EXPECT_EQ(plain->GetFrameInfo(-1)->GetDelay(), 7);
}

// Two used palette slots as the reader would leave them.
CDbExportOptions PaletteOptions() {
    CDbExportOptions options;
    options.paletteCount = 2;
    options.colors[0] = 0xFF112233;
    options.colors[1] = 0xFF445566;
    options.entries[0].editedColor = 0xFF000001;
    options.entries[1].editedColor = 0xFF000002;
    // Entry 1 is marked edited and entry 0 is not. The cases below rely on this: a different
    // editedColor stops a merge only on an edited entry.
    options.entries[1].flags = CDbExportPaletteEntry::kEdited;
    return options;
}

// If the incoming options have a lock on a slot within the count and otherwise match the held
// ones, the held palette is kept, takes over the incoming flags and is marked as built. In the
// other cases the incoming record goes in as it is, with paletteBuilt 0.
TEST_F(DatabaseExportSlots, ALockOnlyChangeKeepsTheHeldPalette) {
    // The change is applied to a record equal to the held one, so a case differs from it by just
    // what its function sets. The functions capture nothing, which lets them convert to plain
    // function pointers.
    struct Case {
        const char* why;
        void (*change)(CDbExportOptions&);
        bool merged;
    };
    const Case kCases[] = {
        {"lock added, unedited colour differs", [](CDbExportOptions& o) {
             // The carried flag may differ along with the lock without stopping the merge, unlike
             // the transparency flag two cases below.
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked | CDbExportPaletteEntry::kCarried;
             o.entries[0].editedColor = 0xFF0000AA;
         }, true},
        {"no lock", [](CDbExportOptions& o) { o.entries[0].editedColor = 0xFF0000AA; }, false},
        {"transparency flag differs", [](CDbExportOptions& o) {
             // The lock is set here as well, as in the cases that follow, so that the other
             // difference is what prevents the merge and not a missing lock.
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked | CDbExportPaletteEntry::kTransparent;
         }, false},
        {"edited colour differs", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             o.entries[1].editedColor = 0xFF0000BB;
         }, false},
        {"colour word differs", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             o.colors[1] = 0xFF000000;
         }, false},
        {"colour mode not 0", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             o.colorMode = 1;
         }, false},
        {"dither differs", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             o.ditherMode = 2;
         }, false},
        {"dither amount differs under the same mode", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             o.ditherAmount = 50;
         }, false},
        // Only the slots below the count are the palette: a lock left on a
        // slot past it locks no colour.
        {"the only lock lies past the count", [](CDbExportOptions& o) {
             o.entries[2].flags |= CDbExportPaletteEntry::kLocked;
         }, false},
        {"the only lock is on the last slot of the count", [](CDbExportOptions& o) {
             // With a count of 2, slot 1 is the last one that counts, so this lock is found.
             // Together with the case above it pins the limit to exactly the count.
             o.entries[1].flags |= CDbExportPaletteEntry::kLocked;
         }, true},
        {"snap flag differs", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             // Flipping the bit makes it differ from the held record whatever its default is;
             // setting it might change nothing.
             o.flagsB ^= CDbExportOptions::kSnapToWeb;
         }, false},
        {"count differs", [](CDbExportOptions& o) {
             o.entries[0].flags |= CDbExportPaletteEntry::kLocked;
             o.paletteCount = 3;
         }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbDatabase> database = MakeDocument();
        const CDbExportOptions held = PaletteOptions();
        database->SetExportOptions(&held, 0);
        // Taken before the second install so that the replaced holder can still be examined
        // afterwards.
        TRkPtr<CDbExportOptionsHolder> oldHolder = database->GetExportSlot(0);
        CDbExportOptions incoming = PaletteOptions();
        c.change(incoming);
        database->SetExportOptions(&incoming, 0);
        const CDbExportOptions& now = *database->GetExportSlot(0)->GetOptionsPtr();
        EXPECT_EQ(now.paletteBuilt, c.merged ? 1 : 0);
        // In the first case the held 0xFF000001 wins over the incoming 0xFF0000AA; without a lock
        // 0xFF0000AA goes in. Where both colours are equal, only paletteBuilt tells the outcomes
        // apart.
        EXPECT_EQ(now.entries[0].editedColor, c.merged ? 0xFF000001u : incoming.entries[0].editedColor);
        // The flags come from the incoming record whether or not there was a merge; otherwise the
        // new lock would be lost.
        EXPECT_EQ(now.entries[0].flags, incoming.entries[0].flags);
        // The holder that was in the slot keeps its record as it was.
        EXPECT_EQ(oldHolder->GetOptionsPtr()->entries[0].flags, 0);
        EXPECT_EQ(oldHolder->GetOptionsPtr()->paletteBuilt, 0);
    }
}

// A count of 300 reaches past the palette's slots, so the walk must be limited by the array and
// not by the count. The lock sits in slot 255, and the merge proves that the walk still gets that
// far.
TEST_F(DatabaseExportSlots, ACountPastThePaletteIsWalkedOnlyOverTheSlots) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    CDbExportOptions held;
    held.paletteCount = 300;
    database->SetExportOptions(&held, 0);
    CDbExportOptions incoming;
    incoming.paletteCount = 300;
    incoming.entries[255].flags = CDbExportPaletteEntry::kLocked;
    database->SetExportOptions(&incoming, 0);
    const CDbExportOptions& now = *database->GetExportSlot(0)->GetOptionsPtr();
    EXPECT_EQ(now.paletteBuilt, 1);
    EXPECT_EQ(now.entries[255].flags, CDbExportPaletteEntry::kLocked);
}

class DatabaseMasters : public DatabaseTest {};

TEST_F(DatabaseMasters, InitMarksEveryMasterAndAChangeBringsItsUsers) {
    TRkPtr<CUniqueName> nameA = NewUniqueName();
    TRkPtr<CUniqueName> nameB = NewUniqueName();
    TRkPtr<CUniqueName> nameC = NewUniqueName();
    TRkPtr<CDbDatabase> database = MakeDocument();
    CDbRootElem& owner = *database->GetRoot();
    TRkPtr<CDbMaster> a = MakeMaster(owner, nameA);
    TRkPtr<CDbMaster> b = MakeMaster(owner, nameB);
    TRkPtr<CDbMaster> c = MakeMaster(owner, nameC);
    // Makes A a user of B. The link is B's unique name, not a pointer to the master.
    Put(*CelOf(*a, 0, 0), CFakeAlias::Create(CDbAlias::kPlainSymbol, nameB));
    EXPECT_EQ(database->GetChangedMasters().GetCount(), 0);
    TRkPtr<IVector> masters = CVector::CreateEmpty();
    masters->Append(a);
    masters->Append(c);
    masters->Append(b);
    // Setting the list marks nothing by itself: the next call leaves just two names pending, not
    // three.
    database->GetRoot()->SetMasters(masters);

    // The changed master comes first, then the masters that hold an instance of it, so B brings A.
    // C uses neither and stays out.
    database->MarkMasterChanged(b.Get());
    // A reference to the live list, so the later calls show through it. Its entries are the
    // masters' unique names, not the masters.
    const IVector& changed = database->GetChangedMasters();
    ASSERT_EQ(changed.GetCount(), 2);
    EXPECT_EQ(changed.GetAt(0).Get(), static_cast<IRkObject*>(nameB.Get()));
    EXPECT_EQ(changed.GetAt(1).Get(), static_cast<IRkObject*>(nameA.Get()));
    // B is pending: nothing more.
    database->MarkMasterChanged(b.Get());
    EXPECT_EQ(changed.GetCount(), 2);
    // Null adds only the masters not yet pending, in the root's order.
    database->MarkMasterChanged(nullptr);
    ASSERT_EQ(changed.GetCount(), 3);
    EXPECT_EQ(changed.GetAt(2).Get(), static_cast<IRkObject*>(nameC.Get()));

    // A database made over a root with masters starts with all of them.
    TRkPtr<CDbDatabase> read = CDbDatabase::Create(MakeRoot(m_strings));
    read->GetRoot()->SetMasters(masters);
    TRkPtr<CDbDatabase> reread = CDbDatabase::Create(read->GetRoot());
    EXPECT_EQ(reread->GetChangedMasters().GetCount(), 3);
}

TEST_F(DatabaseMasters, ReleasingTheDatabaseDetachesMastersAndUnbindsInstances) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    TRkPtr<CDbRootElem> root = database->GetRoot();
    TRkPtr<CDbMaster> master = MakeMaster(*root, NewUniqueName(), 0);
    TRkPtr<IVector> masters = CVector::CreateWithObject(master);
    root->SetMasters(masters);
    TRkPtr<CFakeAlias> instance = CFakeAlias::Create(CDbAlias::kPlainSymbol, master->GetUniqueName());
    Put(*CelOf(*root, 0, 0), instance);
    // Both references must go before the checks, since either one could keep the objects alive.
    // The master and the instance have references of their own here and can still be examined.
    root.Reset();
    database.Reset();
    EXPECT_EQ(master->GetOwnerRoot(), nullptr);
    EXPECT_EQ(instance->unbound, 1);
}

// A document with masters A and B, A holding an instance of B, and
// instances of both in the document; every binding is logged.
class DatabasePropagation : public DatabaseTest {
protected:
    // Puts the instances in place before the masters are set on the root. Nothing is bound yet: an
    // instance knows its master by name until PropagateMasterChanges runs.
    void SetUp() override {
        m_database = MakeDocument();
        m_root = m_database->GetRoot();
        m_a = MakeMaster(*m_root, NewUniqueName());
        m_b = MakeMaster(*m_root, NewUniqueName());
        m_inA = Instance(*CelOf(*m_a, 0, 0), m_b);
        m_ofA = Instance(*CelOf(*m_root, 0, 0), m_a);
        // Inside a group: the group above it is redrawn when it rebinds.
        m_group = CDbGroup::Create();
        Put(*CelOf(*m_root, 0, 0), m_group);
        m_ofB = Instance(*m_group, m_b);
        // The web cel is walked once per frame but bound once.
        m_root->SetFrameCount(2);
        m_onWeb = Instance(*m_root->GetWebLayerCel(false), m_b);
        // A is listed before B although A uses B, so simply following the root's order would pass
        // A on too early.
        TRkPtr<IVector> masters = CVector::CreateEmpty();
        masters->Append(m_a);
        masters->Append(m_b);
        m_root->SetMasters(masters);
    }
    // These are members, not locals of the test, so they are released by hand, before the base
    // class clears the engine dictionaries.
    void TearDown() override {
        m_root.Reset();
        m_database.Reset();
        DatabaseTest::TearDown();
    }
    // Appends a fake instance that names its master and writes each binding to the shared log.
    // Tests use it to add further links between masters.
    TRkPtr<CFakeAlias> Instance(CDbElement& container, const TRkPtr<CDbMaster>& master) {
        TRkPtr<CFakeAlias> instance = CFakeAlias::Create(CDbAlias::kPlainSymbol, master->GetUniqueName());
        instance->bindingLog = &m_log;
        container.InsertChildAt(instance, CDbElement::kAppendIndex);
        return instance;
    }
    // Counts bindings of the four fixture instances. One that a test adds itself appears in m_log
    // but not here.
    size_t BindingCount() const {
        return m_inA->bindings.size() + m_ofA->bindings.size() + m_ofB->bindings.size() + m_onWeb->bindings.size();
    }

    TRkPtr<CDbDatabase> m_database;
    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbMaster> m_a;
    TRkPtr<CDbMaster> m_b;
    TRkPtr<CDbGroup> m_group;
    TRkPtr<CFakeAlias> m_inA;
    TRkPtr<CFakeAlias> m_ofA;
    TRkPtr<CFakeAlias> m_ofB;
    TRkPtr<CFakeAlias> m_onWeb;
    // One log for all instances, since the tests check the order of bindings across them and not
    // just how often each was bound.
    std::vector<const CDbAlias*> m_log;
};

TEST_F(DatabasePropagation, AMasterIsPassedOnAfterTheMastersItUsesAndEachInstanceOnce) {
    TRkPtr<CAreaObserver> area = CAreaObserver::Create();
    m_database->AddObserver(1, area);
    // The two rounds start with the changed list in opposite orders, yet expect the same log:
    // propagation sorts by use and does not follow the order of marking.
    for (const bool usedFirst : {false, true}) {
        SCOPED_TRACE(usedFirst);
        m_log.clear();
        area->areas.clear();
        // The changed list A, B (the root's order) or B, A (B and its user).
        m_database->MarkMasterChanged(usedFirst ? m_b.Get() : nullptr);
        ASSERT_EQ(m_database->GetChangedMasters().GetCount(), 2);
        m_database->PropagateMasterChanges(1);
        EXPECT_EQ(m_database->GetChangedMasters().GetCount(), 0);
        // B's instances, the document's before those inside masters, then A's.
        EXPECT_EQ(m_log, (std::vector<const CDbAlias*>{m_ofB.Get(), m_onWeb.Get(), m_inA.Get(), m_ofA.Get()}));
        EXPECT_FALSE(area->areas.empty());
    }
    // Refers into the instance's vector, so it is used up here, before the next propagation adds a
    // binding and may move the elements.
    const CFakeAlias::Binding& last = m_ofA->bindings.back();
    EXPECT_EQ(last.master, m_a.Get());
    EXPECT_EQ(last.database, m_database.Get());
    EXPECT_TRUE(last.buildNow);
    EXPECT_TRUE(last.invalidate);
    EXPECT_EQ(m_inA->bindings.back().master, m_b.Get());

    // Nothing changed: nothing is passed on, nothing redrawn.
    m_log.clear();
    area->areas.clear();
    m_database->PropagateMasterChanges(0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(area->areas.empty());

    // A change of A alone reaches A's instance only, with the flag given.
    m_database->MarkMasterChanged(m_a.Get());
    m_database->PropagateMasterChanges(0);
    EXPECT_EQ(m_log, (std::vector<const CDbAlias*>{m_ofA.Get()}));
    EXPECT_FALSE(m_ofA->bindings.back().buildNow);
}

TEST_F(DatabasePropagation, MastersUsingEachOtherAreRefusedBeforeAnyInstanceIsTouched) {
    // B now uses A while A uses B, so neither can come first. The order is worked out before the
    // first binding, hence the empty log, and the changed list is emptied even though the call
    // throws.
    Instance(*CelOf(*m_b, 0, 0), m_a);
    m_database->MarkMasterChanged(nullptr);
    EXPECT_EQ(CodeOf([&] { m_database->PropagateMasterChanges(1); }), EInternalError::kCode);
    EXPECT_EQ(m_database->GetChangedMasters().GetCount(), 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(DatabasePropagation, AMasterHoldingItselfIsPassedOn) {
    // A master that uses itself does not count as a cycle. The log has 5 entries, the four fixture
    // instances plus this one, which BindingCount leaves out.
    Instance(*CelOf(*m_a, 0, 0), m_a);
    m_database->MarkMasterChanged(nullptr);
    m_database->PropagateMasterChanges(1);
    EXPECT_EQ(BindingCount(), 4u);
    EXPECT_EQ(m_log.size(), 5u);
}

TEST_F(DatabasePropagation, AnInstanceOfAMasterGoneIsBoundToNothing) {
    // The changed list keeps A's name, which no longer leads to a master once A is removed, so its
    // instance is bound to null. B was not marked and its instances are left alone.
    m_database->MarkMasterChanged(m_a.Get());
    m_root->GetMasters()->Remove(m_a.Get());
    m_database->PropagateMasterChanges(1);
    ASSERT_EQ(m_ofA->bindings.size(), 1u);
    EXPECT_EQ(m_ofA->bindings[0].master, nullptr);
    EXPECT_TRUE(m_ofB->bindings.empty());
}

TEST_F(DatabasePropagation, AChainIsOrderedInnermostFirst) {
    // A uses B and B now uses C. C's instances must come first (the document's, then the one in
    // B), then B's three, and A's last.
    TRkPtr<CDbMaster> c = MakeMaster(*m_root, NewUniqueName());
    TRkPtr<CFakeAlias> inB = Instance(*CelOf(*m_b, 0, 0), c);
    TRkPtr<CFakeAlias> ofC = Instance(*CelOf(*m_root, 0, 1), c);
    m_root->GetMasters()->InsertAt(c, 0);
    m_database->MarkMasterChanged(nullptr);
    m_database->PropagateMasterChanges(1);
    EXPECT_EQ(m_log, (std::vector<const CDbAlias*>{ofC.Get(), inB.Get(), m_ofB.Get(), m_onWeb.Get(), m_inA.Get(),
                                                    m_ofA.Get()}));
}

class DatabaseRenderer : public DatabaseTest {};

TEST_F(DatabaseRenderer, MessageOneIsTheRenderersObservable) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    TRkPtr<CDbRenderer> renderer = database->GetRenderer();
    ASSERT_TRUE(renderer);
    // The same object, not one that forwards: an observer added to the database under id 1 hears
    // the renderer directly. Ids 13, 18 and 31 are answered by the database, and an id it does not
    // know gives null.
    EXPECT_EQ(database->GetObservable(1).Get(), renderer->GetObservable(1).Get());
    EXPECT_NE(database->GetObservable(1), nullptr);
    for (const int32_t id : {13, 18, 31})
        EXPECT_NE(database->GetObservable(id), nullptr) << id;
    EXPECT_EQ(database->GetObservable(2), nullptr);
    EXPECT_EQ(renderer->GetObservable(13), nullptr);

    TRkPtr<CAreaObserver> area = CAreaObserver::Create();
    TRkPtr<CAreaObserver> other = CAreaObserver::Create();
    database->AddObserver(1, area);
    database->AddObserver(18, other);
    // One call must clear both kinds: id 1, which belongs to the renderer, and id 18, which
    // belongs to the database.
    database->DetachAll();
    EXPECT_EQ(database->GetObservable(1)->GetObserverCount(), 0);
    EXPECT_EQ(database->GetObservable(18)->GetObserverCount(), 0);
}

TEST_F(DatabaseRenderer, InvalidationMarksAndAnnouncesTheArea) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    TRkPtr<CDbRenderer> renderer = database->GetRenderer();
    TRkPtr<CAreaObserver> area = CAreaObserver::Create();
    database->AddObserver(1, area);
    // Starts from a validated context, so the invalid rectangle read at the end comes from the
    // three calls below.
    renderer->GetDrawContext()->Validate();

    const FRect given = {5, 6, 7, 8};
    // A given rectangle is announced as it is. An element without one is announced by its bounds
    // grown by 1 on each side, so {10, 10, 20, 30} becomes {9, 9, 21, 31}. With neither, the whole
    // canvas is announced.
    database->InvalidateElement(nullptr, &given);
    TRkPtr<CFakeElement> element = CFakeElement::Create({10, 10, 20, 30});
    element->drawable = true;
    database->InvalidateElement(element.Get(), nullptr);
    database->InvalidateElement(nullptr, nullptr);
    ASSERT_EQ(area->areas.size(), 3u);
    ExpectFRect(area->areas[0], given);
    ExpectFRect(area->areas[1], {9, 9, 21, 31});
    ExpectFRect(area->areas[2], {0, 0, 100, 80});
    // The areas add up. The first two lie inside the third, so their union is the full canvas.
    ExpectFRect(renderer->GetDrawContext()->GetInvalidRect(), {0, 0, 100, 80});
    EXPECT_FALSE(renderer->IsStopped());
}

TEST_F(DatabaseRenderer, ANewCanvasReachesTheRendererBeforeTheRoot) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    TRkPtr<CAreaObserver> area = CAreaObserver::Create();
    FRect rootCanvasSeen = kEmptyFRect;
    // Reads the root while the notification runs. Once SetCanvasRect has returned, the root holds
    // the new canvas and the order of the steps can no longer be seen.
    area->onNotify = [&] { rootCanvasSeen = database->GetRoot()->GetCanvasRect(); };
    database->AddObserver(1, area);
    const FRect canvas = {-10, -5, 50.5f, 40.25f};
    database->SetCanvasRect(canvas);
    ASSERT_EQ(area->areas.size(), 1u);
    // The renderer announced the old canvas while the root still held it.
    ExpectFRect(area->areas[0], {0, 0, 100, 80});
    ExpectFRect(rootCanvasSeen, {0, 0, 100, 80});
    ExpectFRect(*database->GetCanvasRectPtr(), canvas);
    // The off-screen image covers the new canvas rounded outwards.
    const IRect bounds = database->GetRenderer()->GetDrawContext()->GetImage()->GetBounds();
    // Left and top are already whole numbers; 50.5 rounds up to 51 and 40.25 to 41, so the partly
    // covered last column and row fit in the image.
    EXPECT_EQ(bounds.left, -10);
    EXPECT_EQ(bounds.top, -5);
    EXPECT_EQ(bounds.right, 51);
    EXPECT_EQ(bounds.bottom, 41);
}

TEST_F(DatabaseRenderer, ADatabaseWithoutRootStillHasARenderer) {
    TRkPtr<CDbDatabase> database;
    // Declared outside the macro because the assignment happens inside the macro's own block.
    ASSERT_NO_THROW(database = CDbDatabase::Create(nullptr));
    ASSERT_TRUE(database->GetRenderer());
    EXPECT_EQ(database->GetRenderer()->GetDrawContext(), nullptr);
    EXPECT_EQ(database->GetCanvasRectPtr(), nullptr);
    TRkPtr<CAreaObserver> area = CAreaObserver::Create();
    database->AddObserver(1, area);
    const FRect given = {1, 2, 3, 4};
    // There is no draw context to mark, but a given rectangle still reaches the observers
    // unchanged.
    database->InvalidateElement(nullptr, &given);
    ASSERT_EQ(area->areas.size(), 1u);
    ExpectFRect(area->areas[0], given);
}

TEST_F(DatabaseRenderer, ContainersAreFoundInTheLayersOnly) {
    TRkPtr<CDbDatabase> database = MakeDocument();
    TRkPtr<CDbCel> cel = CelOf(*database->GetRoot(), 0, 0);
    TRkPtr<CFakeElement> inside = CFakeElement::Create();
    Put(*cel, inside);
    TRkPtr<CFakeElement> outside = CFakeElement::Create();
    // The answer is the cel that the element was put into, compared as its base class. The element
    // that was not inserted anywhere counts as not contained.
    EXPECT_EQ(database->FindContainer(inside.Get()).Get(), static_cast<CDbElement*>(cel.Get()));
    EXPECT_TRUE(database->ContainsElement(inside.Get()));
    EXPECT_FALSE(database->ContainsElement(outside.Get()));
}

}  // namespace
