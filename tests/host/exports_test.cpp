/*
 * Loads the built shared library with dlopen, resolves its entry points with dlsym and calls the
 * interfaces they hand out. One handle serves the whole suite: it is opened before the first test
 * and closed after the last, so interface pointers are used inside the tests alone. An entry point
 * writes its object through a void pointer, which the test then casts to an interface type without
 * a runtime check, so the included headers have to match the library's tables. Recording hosts
 * take the callbacks, and their logs are compared with the calls expected.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/imaging.h"
#include "host/effect_host.h"
#include "host/import_host.h"
#include "host/recording_host.h"
#include "host/animation_host.h"
#include "host/recording_animation_host.h"

// The built library as a host sees it: loaded by name, its entry points
// resolved by name. LARKSPIRE_LIBRARY is the path of the built .so.

namespace {

using EntryPoint = void (*)(void**);

class LoadedLibrary : public ::testing::Test {
protected:
    // RTLD_NOW binds undefined symbols at load, so an unresolved one fails here and not in the
    // middle of a test. A failed load leaves the handle null, which Resolve passes on as a null
    // entry point.
    static void SetUpTestSuite() { s_handle = dlopen(LARKSPIRE_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite() {
        if (s_handle)
            dlclose(s_handle);
        s_handle = nullptr;
    }
    EntryPoint Resolve(const char* name) {
        return s_handle ? reinterpret_cast<EntryPoint>(dlsym(s_handle, name)) : nullptr;
    }
    // The object starts null and stays so if the entry point cannot be resolved, so one null check
    // in the caller covers both failures.
    ABIPlugInInterface* Importer() {
        const EntryPoint get = Resolve("ABIGetImporterInterface");
        void* object = nullptr;
        if (get)
            get(&object);
        return static_cast<ABIPlugInInterface*>(object);
    }
    static void* s_handle;
};

void* LoadedLibrary::s_handle = nullptr;

}  // namespace

TEST_F(LoadedLibrary, EachEntryPointHandsOutOneAddress) {
    ASSERT_NE(s_handle, nullptr) << dlerror();
    const struct {
        const char* name;
        bool offered;
    } kEntries[] = {{"ABIGetImporterInterface", true},
                    {"ABIGetEffectInterface", true},
                    {"GetLSImagingInterface", true},
                    {"CTIGetImporterInterface", true}};
    for (const auto& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        const EntryPoint get = Resolve(entry.name);
        ASSERT_NE(get, nullptr);
        // Both pointers start null, so an entry point that writes nothing would satisfy the
        // equality; the check against offered catches that case.
        void* first = nullptr;
        void* second = nullptr;
        get(&first);
        get(&second);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first != nullptr, entry.offered);
        get(nullptr);  // no pointer to write through: nothing happens
    }
}

TEST_F(LoadedLibrary, TheImporterAnswersWithoutThrowing) {
    ABIPlugInInterface* importer = Importer();
    ASSERT_NE(importer, nullptr);
    EXPECT_TRUE(importer->IsReady());

    AbImportOptions options{};
    options.layersAsLayers = 1;
    options.frameMode = 0;
    const char* missing = "/nonexistent/larkspire/none.png";
    CRecordingHost host;
    EXPECT_EQ(importer->ImportFile(&missing, &host, &options), 2u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetFailureFlag 2"}));

    // Starting from 5 shows that ProbeFile itself writes the zero when it fails, for a path that
    // does not exist as well as for a null path.
    uint32_t count = 5;
    EXPECT_FALSE(importer->ProbeFile(&missing, &count));
    EXPECT_EQ(count, 0u);
    const char* none = nullptr;
    count = 5;
    EXPECT_FALSE(importer->ProbeFile(&none, &count));
    EXPECT_EQ(count, 0u);
}

// Each call of the imaging entry point starts without a current document.
TEST_F(LoadedLibrary, TheImagingInterfaceStartsWithoutADocument) {
    const EntryPoint get = Resolve("GetLSImagingInterface");
    ASSERT_NE(get, nullptr);
    void* object = nullptr;
    get(&object);
    ASSERT_NE(object, nullptr);
    LSIImaging& imaging = *static_cast<LSIImaging*>(object);
    int32_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_EQ(imaging.GetCanvasRect(&l, &t, &r, &b), 2);
    EXPECT_EQ(imaging.Resize(10, 10), 2);
    EXPECT_FALSE(imaging.IsNotAnimatedGif());
    // A source of size zero whose reads report success without delivering a byte; Open has to
    // answer 5 and leave the frame count at 0.
    struct CEmpty final : IImagingData {
        int32_t Read(uint32_t, void*) override { return 0; }
        int32_t Write(uint32_t, const void*) override { return 0; }
        int32_t SetPosition(uint32_t) override { return 0; }
        uint32_t GetSize() override { return 0; }
    } empty;
    EXPECT_EQ(imaging.Open(&empty), 5);
    EXPECT_EQ(imaging.GetFrameCount(), 0);
}

TEST_F(LoadedLibrary, TheEffectInterfaceAnswersThroughItsTable) {
    const EntryPoint get = Resolve("ABIGetEffectInterface");
    ASSERT_NE(get, nullptr);
    void* object = nullptr;
    get(&object);
    auto* effects = static_cast<LSIEffectInterface*>(object);
    ASSERT_NE(effects, nullptr);
    EXPECT_TRUE(effects->SetBitmap(nullptr));
    EXPECT_FALSE(effects->SimpleBlur(3));  // no bitmap: nothing to work on
}

// The animation-host importer through its entry point: a missing file fails
// without a dialog or any write-back.
TEST_F(LoadedLibrary, TheAnimationImporterAnswersThroughItsTable) {
    const EntryPoint get = Resolve("CTIGetImporterInterface");
    ASSERT_NE(get, nullptr);
    void* object = nullptr;
    get(&object);
    auto* importer = static_cast<CTIPlugInInterface*>(object);
    ASSERT_NE(importer, nullptr);
    CRecordingAnimationHost host;
    ASSERT_TRUE(importer->Init(&host));
    EXPECT_EQ(host.modulesGiven.size(), 13u);
    // Six characters are just enough for "*.png" and its terminator. The count goes in as 4, the
    // capacity of codes, and the last of those slots is checked below.
    char filter[6] = {};
    char name[9] = {};
    uint8_t flag = 1;
    uint32_t codes[4] = {};
    uint32_t count = 4;
    EXPECT_TRUE(importer->GetFileTypeInfo(0, &flag, filter, name, codes, &count));
    EXPECT_STREQ(filter, "*.png");
    EXPECT_EQ(codes[3], 0x10000004u);
    const CTIFileSpec missing = {"/nonexistent/larkspire/none.dat"};
    EXPECT_FALSE(importer->CanImport(&missing));
    // Init and CanImport have already logged calls; clearing the log makes the counts below belong
    // to ImportWithSettings alone.
    host.calls.clear();
    EXPECT_EQ(importer->ImportWithSettings(&missing, 0), 2u);
    EXPECT_EQ(host.Calls("Dialog.6").size(), 0u);
    EXPECT_EQ(host.Calls("Utils.4").size(), 0u);
    EXPECT_EQ(host.Calls("Utils.2").size(), 4u);
}
