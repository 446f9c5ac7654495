/*
 * Tests preferences from the embedded default lists through loading, saving and resource failures.
 * CreatePreferences merges two "PREF" lists from the current resource module, and PrefKey supplies
 * the interned key objects used for lookups. The file tests start from those defaults, work in a
 * temporary folder and compare the result either with a second, untouched set of defaults or with
 * the bytes WritePlist produces. The last tests swap in their own resource module, so that merging
 * order and broken lists can be checked without the real defaults.
 */
#include "framework/prefs/prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/plist_test_support.h"
#include "framework/prefs/pref_keys.h"
#include "framework/streams/resources.h"
#include "framework/files/result_codes.h"
#include "framework/temp_folder.h"

namespace {

// Names of the embedded lists that have no key object.
constexpr const char16_t* kUnkeyedNames[] = {
    u"ProjectLogDlgPos", u"ProjectLogDlgSize", u"HMOwnedFilePanelExtensions",
    u"active tool for slot {ef29f252-c6f4-11d0-b598000502701850}", u"PNG"};
// Key objects from here on have no entry in either list.
constexpr int32_t kFirstAbsentKey = kPrefKeyCount - 43;

std::u16string PathOf(const std::string& path) { return Wide(path); }

// Every value identical (same object; interned strings make equal texts one
// object), nested dictionaries compared pair by pair.
void ExpectSameContents(const CRkDict& a, const CRkDict& b) {
    // With equal counts, finding each key of a in b also proves that b has no extra key. The
    // assertion stops here because a lookup by position or key would say little once the counts
    // differ.
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        const TRkPtr<IRkObject> key = a.GetKeyAt(i);
        SCOPED_TRACE(Utf8Of(RkCast<CRkString>(key).Get()));
        ASSERT_TRUE(b.ContainsKey(key.Get()));
        const TRkPtr<IRkObject> left = a.GetValue(key.Get());
        const TRkPtr<IRkObject> right = b.GetValue(key.Get());
        // Values that are not dictionaries come back null from this cast and are compared by
        // address below. If just one side is a dictionary, the addresses differ and the comparison
        // fails as it should.
        const TRkPtr<CRkDict> leftDict = RkCopyCast<CRkDict>(left);
        const TRkPtr<CRkDict> rightDict = RkCopyCast<CRkDict>(right);
        if (leftDict && rightDict)
            ExpectSameContents(*leftDict, *rightDict);
        else
            EXPECT_EQ(left.Get(), right.Get());
    }
}

TEST(PrefsDefaults, MergedListsHoldEveryKeyOnce) {
    const TRkPtr<CRkPrefs> prefs = CreatePreferences();
    // 442 + 54, with HTMLEmptyCellUsesCanvasColor in both.
    EXPECT_EQ(prefs->GetCount(), 495);
    EXPECT_TRUE(prefs->GetBool(PrefKey(kPrefHTMLEmptyCellUsesCanvasColor)));
    for (const char16_t* name : kUnkeyedNames)
        EXPECT_TRUE(prefs->ContainsKey(CRkString::FromText(name).Get())) << Utf8Of(CRkString::FromText(name).Get());
    // This entry is a dictionary inside the preferences, so its presence shows that nested values
    // survive the merge.
    const TRkPtr<CRkDict> panels = RkCast<CRkDict>(prefs->GetValue(PrefKey(kPrefTmvPanelMap)));
    ASSERT_TRUE(panels);
    EXPECT_EQ(panels->GetCount(), 1);
}

// One table covers four value types by keeping the wanted value as a double. That loses nothing: a
// double holds every 32-bit integer exactly, so the colour 0xFFFF0080 converts back unchanged. The
// kind then picks the getter and the cast.
TEST(PrefsDefaults, KeysTheLibraryReadsHaveTheirDefaults) {
    enum Kind { kLong, kBool, kDouble, kColor };
    constexpr struct {
        PrefKeyId key;
        Kind kind;
        double want;
    } kCases[] = {
        {kPrefAliasTransformMode, kLong, 1},        {kPrefAnimGifDangerousOpt, kBool, 0},
        {kPrefAntiAliasFillAmount, kLong, 2},       {kPrefApplyTextLineBreak, kBool, 1},
        {kPrefBezFitCornerAngle, kDouble, 70.0},    {kPrefBezFitExtraTightTolerance, kDouble, 0.001},
        {kPrefBezFitExtraTightToleranceStep, kDouble, -0.5},
        {kPrefBezFitMaxPctLenDiff, kDouble, 0.02},  {kPrefBezFitTolerance2, kDouble, 1.0},
        {kPrefBezInterpMaxErr, kLong, 8},           {kPrefBlackAndWhiteForBrevant, kBool, 0},
        {kPrefEditTransformMode, kLong, 1},         {kPrefExportTransformMode, kLong, 1},
        {kPrefImageSizeTransformMode, kLong, 1},    {kPrefIgnorePNGGammaOnRead, kBool, 0},
        {kPrefLZWSmoothingAmount, kLong, 7},        {kPrefLayersExpandedByDefault, kBool, 1},
        {kPrefLayersList_ThumbnailSize, kLong, 32}, {kPrefMirelleRange, kLong, 14},
        {kPrefOnionSkin_AfterOpacity, kLong, 20},   {kPrefOnionSkin_BeforeOpacity, kLong, 40},
        {kPrefPixelTrimThreshold, kLong, 1},        {kPrefSelectionAdjustTolerance, kLong, 1},
        {kPrefSelectiveJPEGColor, kColor, double(0xFFFF0080u)},
        {kPrefSelectiveJPEGOpacity, kLong, 64},     {kPrefText_FillColor, kColor, double(0xFF000000u)},
        {kPrefTryToUseVecOps, kBool, 1},            {kPrefNewObjectOpacity, kLong, 0},
        {kPrefNewObjectBlendMode, kLong, 0},
    };
    const TRkPtr<CRkPrefs> prefs = CreatePreferences();
    for (const auto& c : kCases) {
        SCOPED_TRACE(Utf8Of(PrefKey(c.key)));
        const CRkString* key = PrefKey(c.key);
        switch (c.kind) {
        case kLong:
            EXPECT_EQ(prefs->GetLong(key), int32_t(c.want));
            break;
        case kBool:
            EXPECT_EQ(prefs->GetBool(key), c.want != 0);
            break;
        case kDouble:
            // The comparison is exact on purpose. Parsing the stored text has to give the same
            // double as the literal in the table, for example 0.001.
            EXPECT_EQ(prefs->GetDouble(key), c.want);
            break;
        case kColor:
            EXPECT_EQ(prefs->GetColor(key), uint32_t(c.want));
            break;
        }
    }
}

TEST(PrefKeyTable, HoldsEveryNameOnceInTableOrder) {
    // 533 names less the 43 absent ones puts the first absent key at 490, so ids 0 to 489 have a
    // default. Adding or removing a name means changing these figures together.
    EXPECT_EQ(kPrefKeyCount, 533);
    EXPECT_EQ(Utf8Of(PrefKey(kPrefMaxUndos)), "MaxUndos");
    EXPECT_EQ(Utf8Of(PrefKey(kPrefNewObjectOpacity)), "NewObjectOpacity");
    EXPECT_EQ(Utf8Of(PrefKey(kPrefSitePanelExpandConnect)), "SitePanelExpandConnect");
    // Ties the count-based boundary to a named key. A name inserted on the wrong side of the
    // boundary moves one of the two and fails here.
    EXPECT_EQ(kPrefNewObjectOpacity, kFirstAbsentKey);
    std::set<const CRkString*> seen;
    for (int32_t i = 0; i < kPrefKeyCount; ++i) {
        const PrefKeyId id = PrefKeyId(i);
        const CRkString* key = PrefKey(id);
        ASSERT_NE(key, nullptr);
        // Strings are interned, so building the text again must return the same object. Comparing
        // addresses therefore checks both the name and its place in the table.
        EXPECT_EQ(key, CRkString::FromText(UPrefKeys::GetName(id)).Get()) << i;
        // insert reports false for an address already in the set, which would mean that two ids
        // share one name.
        EXPECT_TRUE(seen.insert(key).second) << i;
    }
}

TEST(PrefKeyTable, OnlyTheLast43KeysAreMissingFromTheLists) {
    const TRkPtr<CRkPrefs> prefs = CreatePreferences();
    for (int32_t i = 0; i < kPrefKeyCount; ++i) {
        SCOPED_TRACE(Utf8Of(PrefKey(PrefKeyId(i))));
        // Checks both directions at once: a key below the boundary without a default fails, and so
        // does one above it that has gained a default.
        EXPECT_EQ(prefs->ContainsKey(PrefKey(PrefKeyId(i))), i < kFirstAbsentKey);
    }
    // 490 keyed entries and the five without a key object.
    EXPECT_EQ(kFirstAbsentKey + int32_t(std::size(kUnkeyedNames)), prefs->GetCount());
}

// GoogleTest builds a new fixture for each test, so changes to m_prefs or files in the folder do
// not carry over from one test to the next.
class PrefsFiles : public ::testing::Test {
protected:
    TRkPtr<CRkPrefs> m_prefs = CreatePreferences();
    CTestFolder m_folder;
};

TEST_F(PrefsFiles, LoadingAFileChangesOnlyItsKeys) {
    const TRkPtr<CRkPrefs> before = CreatePreferences();
    const std::string path = m_folder.WriteFile(
        "prefs.plist", PlistDocument("<dict><key>OnionSkin_AfterOpacity</key><integer>50</integer></dict>"));
    EXPECT_TRUE(m_prefs->LoadFromFile(PathOf(path).c_str(), false));
    EXPECT_EQ(m_prefs->GetLong(PrefKey(kPrefOnionSkin_AfterOpacity)), 50);
    // Puts the default object back under the one changed key. The full comparison can then show
    // that the load touched no other entry.
    m_prefs->SetValueByName(u"OnionSkin_AfterOpacity", before->GetValue(PrefKey(kPrefOnionSkin_AfterOpacity)));
    ExpectSameContents(*m_prefs, *before);
}

// The second argument of LoadFromFile chooses how a failure is reported: true returns false, while
// false lets the exception out. Both ways have to leave the preferences as they were.
TEST_F(PrefsFiles, FailedLoadsChangeNothing) {
    const TRkPtr<CRkPrefs> before = CreatePreferences();
    const std::string missing = m_folder.Child("missing.plist");
    // The dict element is never closed, so the error comes after a complete key and value pair has
    // been read. A loader that stored pairs as it went would leave 50 behind, and the comparison
    // below would catch it.
    const std::string malformed = m_folder.WriteFile(
        "bad.plist", PlistDocument("<dict><key>OnionSkin_AfterOpacity</key><integer>50</integer>"));
    EXPECT_FALSE(m_prefs->LoadFromFile(PathOf(missing).c_str(), true));
    EXPECT_FALSE(m_prefs->LoadFromFile(PathOf(malformed).c_str(), true));
    ExpectSameContents(*m_prefs, *before);
    try {
        m_prefs->LoadFromFile(PathOf(missing).c_str(), false);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const EZelErr& error) {
        // A missing file is told apart from a malformed one: it raises EZelErr with the not-found
        // code, whereas bad markup raises EInternalError.
        EXPECT_EQ(error.GetCode(), kResultNotFound);
    }
    EXPECT_THROW(m_prefs->LoadFromFile(PathOf(malformed).c_str(), false), EInternalError);
    ExpectSameContents(*m_prefs, *before);
}

TEST_F(PrefsFiles, SavedPreferencesLoadBackUnchanged) {
    const std::string path = m_folder.Child("saved.plist");
    m_prefs->SaveToFile(PathOf(path).c_str());
    const std::string bytes = ReadWholeFile(path);
    // The saved file opens with the UTF-8 byte order mark.
    EXPECT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // Numbers and booleans are saved as string elements, so neither typed element may appear in
    // the file.
    EXPECT_EQ(bytes.find("<integer>"), std::string::npos);
    EXPECT_EQ(bytes.find("<bool>"), std::string::npos);

    const TRkPtr<CRkPrefs> before = CreatePreferences();
    // Loads over preferences that are already full. Each key is then present before the load, and
    // replacing its value must neither change it nor add an entry.
    EXPECT_TRUE(m_prefs->LoadFromFile(PathOf(path).c_str(), false));
    ExpectSameContents(*m_prefs, *before);

    // Starts without the default lists, so whatever this object holds afterwards came from the
    // file. The load above could not show that, because an entry lost in saving would still be
    // there from the defaults.
    const TRkPtr<CRkPrefs> fresh = CRkPrefs::Create();
    EXPECT_TRUE(fresh->LoadFromFile(PathOf(path).c_str(), false));
    ExpectSameContents(*fresh, *before);
    EXPECT_TRUE(fresh->GetBool(PrefKey(kPrefTryToUseVecOps)));
    EXPECT_FALSE(fresh->GetBool(PrefKey(kPrefAnimGifDangerousOpt)));
    // Beyond reading as true, the loaded value has to be the shared true string itself. The cast
    // gives both sides the same pointer type for the comparison.
    EXPECT_EQ(fresh->GetValue(PrefKey(kPrefTryToUseVecOps)).Get(),
              static_cast<IRkObject*>(CRkString::GetTrue().Get()));
}

// Python's plistlib, an independent reader, finds the same keys and texts.
TEST_F(PrefsFiles, SavedFileReadsWithPlistlib) {
    const std::string path = m_folder.Child("saved.plist");
    m_prefs->SaveToFile(PathOf(path).c_str());
    // One line per string value: key path, tab, text (nested keys joined by '/').
    std::ofstream expected(m_folder.Child("expected.tsv"), std::ios::binary);
    for (int32_t i = 0; i < m_prefs->GetCount(); ++i) {
        const std::string key = Utf8Of(RkCast<CRkString>(m_prefs->GetKeyAt(i)).Get());
        const TRkPtr<IRkObject> value = m_prefs->GetValueAt(i);
        // Goes one level deep: a dictionary value becomes one line for each inner pair, and its
        // inner values are taken to be strings. A deeper default would need this loop and the
        // script's key paths extended together.
        if (const TRkPtr<CRkDict> inner = RkCopyCast<CRkDict>(value)) {
            for (int32_t k = 0; k < inner->GetCount(); ++k)
                expected << key << '/' << Utf8Of(RkCast<CRkString>(inner->GetKeyAt(k)).Get()) << '\t'
                         << Utf8Of(RkCast<CRkString>(inner->GetValueAt(k)).Get()) << '\n';
        } else {
            expected << key << '\t' << Utf8Of(RkCast<CRkString>(value).Get()) << '\n';
        }
    }
    // Closing flushes the buffered lines. Without it the script, which runs as a separate process,
    // could read a file that is cut short.
    expected.close();
    const std::string command = std::string(LARKSPIRE_PYTHON) + " " + LARKSPIRE_TEST_DATA +
                                "/check_saved_prefs.py " + path + " " + m_folder.Child("expected.tsv");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(PrefsFiles, SaveReplacesAFileAndLeavesNothingElse) {
    const std::string path = m_folder.WriteFile("prefs.plist", "old contents");
    m_prefs->SaveToFile(PathOf(path).c_str());
    // WritePlist serialises the same preferences in memory, so equal bytes show that nothing of
    // the old contents remains and nothing is missing.
    EXPECT_EQ(ReadWholeFile(path), WritePlist(*m_prefs));
    // Counts the folder's entries. A temporary file left over from the save would make the count
    // 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(PrefsFiles, FailedSaveKeepsTheOldFile) {
    const std::string path = m_folder.WriteFile("prefs.plist", "old contents");
    // U+0007 is not a character XML 1.0 allows, so the writer cannot express this value and the
    // save has to fail.
    m_prefs->SetValueByName(u"Broken", CRkString::FromText(u"bell \u0007"));
    EXPECT_THROW(m_prefs->SaveToFile(PathOf(path).c_str()), EBadParam);
    EXPECT_EQ(ReadWholeFile(path), "old contents");
    // A failed save must also remove whatever it had created beside the old file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(PrefsFiles, SaveRefusesAFolderAndDeletesNothing) {
    const std::filesystem::path folder = m_folder.Path() / "prefs.plist";
    std::filesystem::create_directory(folder);
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the save runs. A folder with something in it shows whether a refused save deleted any
    // contents.
    std::ofstream(folder / "inside.txt") << "kept";
    try {
        m_prefs->SaveToFile(PathOf(folder.string()).c_str());
        ADD_FAILURE() << "a folder was replaced";
    } catch (const EZelErr& error) {
        // The refusal must come as an access error, not as a failure from halfway through a
        // replacement.
        EXPECT_EQ(error.GetCode(), kResultAccessDenied);
    }
    EXPECT_EQ(ReadWholeFile((folder / "inside.txt").string()), "kept");
    // A link to a folder is refused as well, and the folder stays.
    const std::filesystem::path link = m_folder.Path() / "link.plist";
    std::filesystem::create_directory_symlink(folder, link);
    EXPECT_THROW(m_prefs->SaveToFile(PathOf(link.string()).c_str()), EZelErr);
    EXPECT_EQ(ReadWholeFile((folder / "inside.txt").string()), "kept");
}

TEST_F(PrefsFiles, SaveReplacesALinkAndLeavesItsTarget) {
    const std::string target = m_folder.WriteFile("target.txt", "target contents");
    const std::filesystem::path link = m_folder.Path() / "prefs.plist";
    std::filesystem::create_symlink(target, link);
    m_prefs->SaveToFile(PathOf(link.string()).c_str());
    EXPECT_EQ(ReadWholeFile(target), "target contents");
    // is_symlink looks at the path itself without following it, so false means an ordinary file
    // now stands where the link was.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(link.string()), WritePlist(*m_prefs));
}

// Shortcuts in the path are resolved: the file the shortcut names is
// replaced, and the shortcut keeps pointing at it.
TEST_F(PrefsFiles, SaveThroughAShortcutReplacesTheFileItNames) {
    const std::string target = m_folder.WriteFile("target.plist", "old contents");
    // The .lnk name sets this case apart from the one above, where a link named prefs.plist is
    // itself replaced. Here the link has to stay and its target receives the new contents.
    const std::filesystem::path shortcut = m_folder.Path() / "prefs.lnk";
    std::filesystem::create_symlink(target, shortcut);
    m_prefs->SaveToFile(PathOf(shortcut.string()).c_str());
    EXPECT_TRUE(std::filesystem::is_symlink(shortcut));
    EXPECT_EQ(ReadWholeFile(target), WritePlist(*m_prefs));
}

TEST_F(PrefsFiles, SaveLeavesAReadOnlyFile) {
    const std::string path = m_folder.WriteFile("prefs.plist", "old contents");
    // Mode 0444 clears each write bit. POSIX lets a rename replace such a file when the folder is
    // writable, so the file's own bits have to be respected explicitly, with the read-only code as
    // the result.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    try {
        m_prefs->SaveToFile(PathOf(path).c_str());
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EZelErr& error) {
        EXPECT_EQ(error.GetCode(), kResultReadOnly);
    }
    EXPECT_EQ(ReadWholeFile(path), "old contents");
}

// Uses lstat so that a link would report its own bits and not its target's. The mask 07777 drops
// the file type and keeps the permission bits together with set-user-ID, set-group-ID and sticky.
mode_t PermissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A save replaces the file, and the new one keeps the old one's bits: shared
// preferences stay readable by the group and others.
TEST_F(PrefsFiles, SaveKeepsTheOldFilesPermissions) {
    for (const mode_t mode : {mode_t(0644), mode_t(0664), mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        const std::string path = m_folder.WriteFile("prefs.plist", "old contents");
        // chmod is not subject to the umask, whereas creating a file is: with a umask of 022,
        // asking for 0664 on creation would give 0644. Setting the mode afterwards makes the
        // starting bits certain.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        m_prefs->SaveToFile(PathOf(path).c_str());
        EXPECT_EQ(ReadWholeFile(path), WritePlist(*m_prefs));
        EXPECT_EQ(PermissionsOf(path), mode);
    }
}

// Without an old file the new one is made as any program's new file is:
// 0666 less the umask. The umask is set here, so the expected bits are known.
TEST_F(PrefsFiles, NewFileTakesTheUsualPermissions) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        const std::string path = m_folder.Child("new.plist");
        // Removes the file saved in the previous round. If it stayed, the next save would keep its
        // permissions and the new mask would go untested.
        std::filesystem::remove(path);
        // The umask belongs to the whole process, so the old one is put back right after the save
        // and before anything is checked.
        const mode_t previous = umask(mask);
        m_prefs->SaveToFile(PathOf(path).c_str());
        umask(previous);
        // The three masks give 0644, 0600 and 0664 in turn.
        EXPECT_EQ(PermissionsOf(path), 0666 & ~mask);
    }
}

// The reader takes 65,536 elements. Preferences of exactly that many (plist,
// dict, and 32,767 key and string pairs) save and load back; one pair more
// is refused before the old file is touched.
TEST_F(PrefsFiles, SavesAndLoadsAtTheReadersElementCap) {
    // The plist and dict elements take 2 of the 65,536, and each pair takes 2 more, one for the
    // key and one for its string: (65536 - 2) / 2 = 32767.
    constexpr int32_t kPairs = (CPropertyListReader::kMaxElements - 2) / 2;
    static_assert(2 + 2 * kPairs == 65536);
    const TRkPtr<CRkPrefs> large = CRkPrefs::Create();
    for (int32_t i = 0; i < kPairs; ++i)
        large->SetLongByName(Wide("CapKey" + std::to_string(i)), i);
    const std::string path = m_folder.Child("large.plist");
    large->SaveToFile(PathOf(path).c_str());
    const TRkPtr<CRkPrefs> loaded = CRkPrefs::Create();
    ASSERT_TRUE(loaded->LoadFromFile(PathOf(path).c_str(), false));
    EXPECT_EQ(loaded->GetCount(), kPairs);
    // Keys are numbered from 0, so 32766 is the last pair. Reading it back shows that the end of
    // the file was not dropped.
    EXPECT_EQ(loaded->GetLongByName(u"CapKey32766"), 32766);

    const std::string saved = ReadWholeFile(path);
    // One more pair brings the total to 65,538 elements. The save has to refuse it, since the
    // reader could not load the result again.
    large->SetLongByName(u"OneTooMany", 1);
    EXPECT_THROW(large->SaveToFile(PathOf(path).c_str()), EBadParam);
    EXPECT_EQ(ReadWholeFile(path), saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A module holding the given "PREF" lists, made current for its lifetime.
class CPrefModule {
public:
    // The map owns the bytes and the module is given a pointer into them. Map nodes do not move
    // when others are added, so earlier pointers stay valid. Add each id once, because assigning
    // to it again would change a string already handed over. An empty list is registered as a null
    // pointer with size 0.
    void Add(uint32_t id, std::string bytes) {
        m_lists[id] = std::move(bytes);
        const std::string& stored = m_lists[id];
        m_module.AddBinary(u"PREF", id, stored.empty() ? nullptr : stored.data(), uint32_t(stored.size()));
    }
    const CRkResourceModule& Module() const { return m_module; }

private:
    // Declared before m_module so that it is destroyed after it, which keeps the bytes alive for
    // as long as the module exists.
    std::map<uint32_t, std::string> m_lists;
    CRkResourceModule m_module;
};

TEST(PrefsResources, ListTwoWinsOverListOne) {
    CPrefModule lists;
    lists.Add(1001, PlistDocument("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer></dict>"));
    lists.Add(1002, PlistDocument("<dict><key>b</key><integer>3</integer></dict>"));
    // The scope is declared after the module, so it ends first and the module is never current
    // once destroyed. CreatePreferences has to run inside it to see these lists.
    CRkResourceModuleScope scope(lists.Module());
    const TRkPtr<CRkPrefs> prefs = CreatePreferences();
    // Key b is in both lists but counts once: a comes from list 1001 with 1, and b takes 3 from
    // list 1002 in place of 2.
    EXPECT_EQ(prefs->GetCount(), 2);
    EXPECT_EQ(prefs->GetLongByName(u"a"), 1);
    EXPECT_EQ(prefs->GetLongByName(u"b"), 3);
}

TEST(PrefsResources, BrokenListsFailCleanly) {
    const std::string good = PlistDocument("<dict/>");
    {
        SCOPED_TRACE("no lists at all");
        CPrefModule lists;
        CRkResourceModuleScope scope(lists.Module());
        try {
            CreatePreferences();
            ADD_FAILURE() << "created without lists";
        } catch (const ELastError& error) {
            EXPECT_EQ(error.GetCode(), 1814u);
        }
    }
    {
        SCOPED_TRACE("the second list missing");
        CPrefModule lists;
        // The first list is valid here, so the exception can only come from the missing 1002. Both
        // lists are required, even if one of them holds no entries.
        lists.Add(1001, good);
        CRkResourceModuleScope scope(lists.Module());
        EXPECT_THROW(CreatePreferences(), ELastError);
    }
    {
        SCOPED_TRACE("a list without bytes");
        CPrefModule lists;
        // This resource exists but has no data, which is reported differently from a missing one:
        // EOutOfMem in place of ELastError.
        lists.Add(1001, "");
        lists.Add(1002, good);
        CRkResourceModuleScope scope(lists.Module());
        EXPECT_THROW(CreatePreferences(), EOutOfMem);
    }
    {
        SCOPED_TRACE("a malformed list");
        CPrefModule lists;
        lists.Add(1001, good);
        // Bad markup in a resource raises the same exception as bad markup in a preferences file.
        lists.Add(1002, "<plist><dict>");
        CRkResourceModuleScope scope(lists.Module());
        EXPECT_THROW(CreatePreferences(), EInternalError);
    }
}

TEST(PrefsResources, LockReportsTheResourceSize) {
    CPrefModule lists;
    lists.Add(1001, "twelve bytes");
    CRkResourceLock lock;
    // A lock that holds nothing reports size 0, both before Load and after Release.
    EXPECT_EQ(lock.GetSize(), 0u);
    const void* bytes = lock.Load(&lists.Module(), 1001, u"PREF");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(lock.GetSize(), 12u);
    // The length is passed explicitly because a resource is plain bytes, with no promise of a
    // terminating zero.
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), 12), "twelve bytes");
    lock.Release();
    EXPECT_EQ(lock.GetSize(), 0u);
}

}  // namespace
