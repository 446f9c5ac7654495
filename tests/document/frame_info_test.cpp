/*
 * Checks frame records and the holder that keeps a private, sorted copy of export options. A
 * frame's values are read back through getters, and its name is a shared, counted string. The
 * holder is created from an options record and a separate frame list; GetOptions copies the held
 * record out, while GetOptionsPtr gives access to the held one. Lists are copied on the way in and
 * on the way out, but the frames in them are shared.
 */
#include "document/frame_info.h"

#include <gtest/gtest.h>

#include "document/export/export_options.h"
#include "document/export_options_holder.h"
#include "framework/containers/vector.h"

namespace {

TEST(FrameInfo, CreateTakesDisposalBeforeDelay) {
    TRkPtr<CRkString> name = CRkString::FromText(u"Intro");
    // The arguments are disposal, delay, included, name and extra flag. The different values 2 and
    // 50 make a swap of the first two visible.
    TRkPtr<CDbFrameInfo> info = CDbFrameInfo::Create(2, 50, 0, name, 0);
    EXPECT_EQ(info->GetDisposal(), 2);
    EXPECT_EQ(info->GetDelay(), 50);
    EXPECT_EQ(info->GetIncluded(), 0);
    EXPECT_EQ(info->GetName().Get(), name.Get());
    EXPECT_EQ(info->GetExtraFlag(), 0);
}

TEST(FrameInfo, NameIsHeldAndOptional) {
    TRkPtr<CRkString> name = CRkString::FromText(u"held by the frame only");
    // Taken as a baseline, so the test relies on the change and not on an absolute count.
    const uint32_t before = name->GetRefCount();
    TRkPtr<CDbFrameInfo> info = CDbFrameInfo::Create(0, 7, 1, name, 0);
    EXPECT_EQ(name->GetRefCount(), before + 1);
    // Drops the sole reference to the frame, which destroys it and so releases the name.
    info.Reset();
    EXPECT_EQ(name->GetRefCount(), before);
    EXPECT_EQ(CDbFrameInfo::Create(0, 7, 1, nullptr, 0)->GetName(), nullptr);
}

// Three used slots whose numbers run 2, 0, 1: sort mode 0 orders them by
// slot number and the colour words travel with their entries.
CDbExportOptions UnsortedPalette() {
    CDbExportOptions options;
    options.sortMode = 0;
    options.paletteCount = 3;
    // Number 2 goes with 0xFF0000CC, 0 with 0xFF0000AA and 1 with 0xFF0000BB, so the sorted
    // colours end in AA, BB, CC.
    const int16_t numbers[] = {2, 0, 1};
    const uint32_t colours[] = {0xFF0000CC, 0xFF0000AA, 0xFF0000BB};
    for (int i = 0; i < 3; ++i) {
        options.entries[i].slotNumber = numbers[i];
        options.colors[i] = colours[i];
    }
    return options;
}

TEST(ExportOptionsHolder, HoldsThePaletteSorted) {
    const CDbExportOptions options = UnsortedPalette();
    TRkPtr<CDbExportOptionsHolder> holder = CDbExportOptionsHolder::Create(options, nullptr);
    CDbExportOptions out;
    holder->GetOptions(out);
    const uint32_t want[] = {0xFF0000AA, 0xFF0000BB, 0xFF0000CC};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.entries[i].slotNumber, i);
        EXPECT_EQ(out.colors[i], want[i]);
        // The held record itself is sorted, not just the copy that GetOptions fills.
        EXPECT_EQ(holder->GetOptionsPtr()->colors[i], want[i]);
    }
    // The caller's record is not sorted.
    EXPECT_EQ(options.colors[0], 0xFF0000CCu);
}

TEST(ExportOptionsHolder, GetOptionsCopiesTheWholeRecord) {
    CDbExportOptions options;
    options.format = 4;
    options.colorLimit = 64;
    // One used slot leaves the sort nothing to move. The values at index 255 lie far past it and
    // still have to arrive, so the copy must not stop at paletteCount.
    options.paletteCount = 1;
    options.entries[0].flags = CDbExportPaletteEntry::kLocked;
    options.entries[0].editedColor = 0xFF112233;
    options.colors[255] = 0xFF445566;
    options.flagsB = 0x15;
    options.reservedText[255] = u'z';
    TRkPtr<CDbExportOptionsHolder> holder = CDbExportOptionsHolder::Create(options, nullptr);
    CDbExportOptions out;
    holder->GetOptions(out);
    EXPECT_EQ(out.format, 4);
    EXPECT_EQ(out.colorLimit, 64);
    EXPECT_EQ(out.entries[0].flags, CDbExportPaletteEntry::kLocked);
    EXPECT_EQ(out.entries[0].editedColor, 0xFF112233u);
    EXPECT_EQ(out.colors[255], 0xFF445566u);
    EXPECT_EQ(out.flagsB, 0x15);
    EXPECT_EQ(out.reservedText[255], u'z');
}

TEST(ExportOptionsHolder, FrameListIsItsOwn) {
    TRkPtr<CDbFrameInfo> first = CDbFrameInfo::Create(0, 10, 1, nullptr, 0);
    TRkPtr<CDbFrameInfo> second = CDbFrameInfo::Create(1, 20, 1, nullptr, 0);
    CDbExportOptions options;
    options.frameList = CVector::CreateEmpty();
    options.frameList->Append(first);
    options.frameList->Append(second);
    TRkPtr<CDbExportOptionsHolder> holder = CDbExportOptionsHolder::Create(options, options.frameList.Get());

    const IVector* held = holder->GetOptionsPtr()->frameList.Get();
    // Stops the test on null, because the later checks dereference held.
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, options.frameList.Get());
    // Appending to and replacing in the caller's list leave the holder alone.
    options.frameList->Append(CDbFrameInfo::Create(0, 30, 1, nullptr, 0));
    options.frameList->SetAt(CDbFrameInfo::Create(0, 40, 1, nullptr, 0), 0);
    // The caller's list now has three entries and a new first one; the holder still has its two,
    // in order.
    ASSERT_EQ(held->GetCount(), 2);
    // The cast brings the frame pointer to the base type, so the check compares object identity:
    // the list was copied, the frame was not.
    EXPECT_EQ(held->GetAt(0).Get(), static_cast<IRkObject*>(first.Get()));
    EXPECT_EQ(held->GetAt(1).Get(), static_cast<IRkObject*>(second.Get()));

    // The caller of GetOptions gets a list of its own too.
    CDbExportOptions out;
    holder->GetOptions(out);
    ASSERT_NE(out.frameList, nullptr);
    EXPECT_NE(out.frameList.Get(), held);
    EXPECT_EQ(out.frameList->GetAt(1).Get(), static_cast<IRkObject*>(second.Get()));
    // Makes the list in out three long, while the held count stays 2.
    out.frameList->Append(CDbFrameInfo::Create(0, 50, 1, nullptr, 0));
    EXPECT_EQ(held->GetCount(), 2);
}

TEST(ExportOptionsHolder, WithoutAListHoldsNone) {
    CDbExportOptions options;
    options.frameList = CVector::CreateEmpty();
    // The list argument decides, not the record: options carries a list, but null is passed, so
    // the holder has none.
    TRkPtr<CDbExportOptionsHolder> holder = CDbExportOptionsHolder::Create(options, nullptr);
    EXPECT_EQ(holder->GetOptionsPtr()->frameList, nullptr);
    CDbExportOptions out;
    // The target starts with a list of its own, so GetOptions has to overwrite it with null and
    // not leave the old one in place.
    out.frameList = CVector::CreateEmpty();
    holder->GetOptions(out);
    EXPECT_EQ(out.frameList, nullptr);
}

}  // namespace
