#include <gtest/gtest.h>

#include "appearance/bevel_creators.h"
#include "appearance/bevel_effect.h"
#include "appearance/effect_registry.h"
#include "appearance/shadow_effect.h"

#include "codecs/gif_codecs.h"
#include "codecs/jpeg_codecs.h"
#include "document/current_document.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_vector.h"
#include "document/look/look_dict.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/rk_stream.h"
#include "framework/temp_folder.h"
#include "host/engine.h"

namespace {

class CTestDatabase final : public CDbDatabase {};

class Engine : public ::testing::Test {
protected:
    void TearDown() override { UEngine::ReleaseEngine(); }
};

}  // namespace

TEST_F(Engine, CreationPublishesFreshPreferencesFromTheEmbeddedLists) {
    UPrefs::SetLivePrefs(nullptr);
    UPrefs::SetShapeDefaultPrefs(nullptr);
    TRkPtr<CRkEngine> engine = CRkEngine::Create();
    ASSERT_NE(UPrefs::GetLivePrefs(), nullptr);
    ASSERT_NE(UPrefs::GetShapeDefaultPrefs(), nullptr);
    EXPECT_NE(UPrefs::GetLivePrefs(), UPrefs::GetShapeDefaultPrefs());
    // Both hold the embedded list (prefs_1001.plist gives 20 here).
    EXPECT_EQ(UPrefs::GetLivePrefs()->GetLongByName(u"OnionSkin_AfterOpacity"), 20);
    EXPECT_EQ(UPrefs::GetShapeDefaultPrefs()->GetLongByName(u"OnionSkin_AfterOpacity"), 20);
    // A change to the live preferences is lost with the next engine.
    UPrefs::GetLivePrefs()->SetLongByName(u"OnionSkin_AfterOpacity", 3);
    engine = CRkEngine::Create();
    EXPECT_EQ(UPrefs::GetLivePrefs()->GetLongByName(u"OnionSkin_AfterOpacity"), 20);
    // Creating does not install.
    EXPECT_EQ(UEngine::GetEngine(), nullptr);
}

TEST_F(Engine, DictionaryCopiesAreIndependentAndEmpty) {
    CRkEngine& engine = UEngine::EnsureEngine();
    TRkPtr<CRkDict> first = engine.CopyFirstDocDict();
    TRkPtr<CRkDict> again = engine.CopyFirstDocDict();
    TRkPtr<CRkDict> second = engine.CopySecondDocDict();
    EXPECT_NE(first.Get(), again.Get());
    EXPECT_EQ(first->GetCount(), 0);
    EXPECT_EQ(second->GetCount(), 0);
    first->SetValueByName(u"Key", CRkString::FromUtf8("Value"));
    EXPECT_EQ(again->GetCount(), 0);
    EXPECT_EQ(engine.CopyFirstDocDict()->GetCount(), 0);
    // What new roots copy is the installed engine's.
    EXPECT_EQ(UDbEngine::CopyFirstDocDict()->GetCount(), 0);
}

TEST_F(Engine, EnsureKeepsTheEngineAndReplaceMakesANewOneWithoutDocument) {
    CRkEngine& first = UEngine::EnsureEngine();
    EXPECT_EQ(&UEngine::EnsureEngine(), &first);
    TRkPtr<CDbDatabase> document = RkAdopt(new CTestDatabase());
    first.SetCurrentDocument(document);
    EXPECT_EQ(UDbEngine::GetCurrentDocument().Get(), document.Get());

    TRkPtr<CRkEngine> old = UEngine::GetEngine();
    CRkEngine& replaced = UEngine::ReplaceEngine();
    EXPECT_NE(&replaced, old.Get());
    EXPECT_EQ(replaced.GetCurrentDocument(), nullptr);
    EXPECT_EQ(UDbEngine::GetCurrentDocument(), nullptr);
    // An earlier reference keeps the old engine and its document alive.
    EXPECT_EQ(old->GetCurrentDocument().Get(), document.Get());
    // An engine that is not current does not change what elements read.
    old->SetCurrentDocument(nullptr);
    replaced.SetCurrentDocument(document);
    old->SetCurrentDocument(nullptr);
    EXPECT_EQ(UDbEngine::GetCurrentDocument().Get(), document.Get());
}

TEST_F(Engine, HandsOutTheCodecsByFormatId) {
    const TRkPtr<CRkEngine> engine = CRkEngine::Create();
    const TRkPtr<IReader> gifReader = engine->GetReader(0);
    const TRkPtr<IReader> jpegReader = engine->GetReader(1);
    const TRkPtr<IWriter> gifWriter = engine->GetWriter(0);
    const TRkPtr<IWriter> jpegWriter = engine->GetWriter(1);
    ASSERT_TRUE(gifReader && jpegReader && gifWriter && jpegWriter);
    EXPECT_TRUE(RkCopyCast<CGifReader>(gifReader));
    EXPECT_TRUE(RkCopyCast<CJpegReader>(jpegReader));
    EXPECT_TRUE(RkCopyCast<CGifWriter>(gifWriter));
    EXPECT_TRUE(RkCopyCast<CJpegWriter>(jpegWriter));
    EXPECT_EQ(gifReader->GetFormatId(), 0);
    EXPECT_EQ(jpegWriter->GetFormatId(), 1);
    // One codec of each per engine.
    EXPECT_EQ(engine->GetReader(0).Get(), gifReader.Get());
    EXPECT_EQ(engine->GetWriter(1).Get(), jpegWriter.Get());
    EXPECT_FALSE(engine->GetReader(2));
    EXPECT_FALSE(engine->GetWriter(2));
    EXPECT_FALSE(engine->GetWriter(0xFFFF));
}

TEST_F(Engine, FilesOpenedByTypeCodeGetTheCodecsFormatId) {
    UEngine::EnsureEngine();
    CTestFolder folder;
    const std::u16string path = Wide(folder.WriteFile("a.bin", "xy"));
    EXPECT_EQ(CRkInputStream::CreateFromFileWithFormatHook(path.c_str(), 0x4A504547, 0)->GetFormat(), 1);
    EXPECT_EQ(CRkInputStream::CreateFromFileWithFormatHook(path.c_str(), 0x47494666, 0)->GetFormat(), 0);
    EXPECT_EQ(CRkInputStream::CreateFromFileWithFormatHook(path.c_str(), 0, 0)->GetFormat(), kUnknownFormat);
}

// Start-up fills the creator vector once (its order is the registry's own
// test); installing the engine makes it the registry stored effects are
// created through, and releasing it withdraws it.
TEST_F(Engine, TheEffectCreatorsAreTheRegistry) {
    const TRkPtr<CRkEngine> fresh = CRkEngine::Create();
    EXPECT_EQ(fresh->GetCreators()->GetCount(), 27);
    EXPECT_NE(UDbEffects::GetEngineCreators().Get(), fresh->GetCreators().Get()) << "creating does not install";

    CRkEngine& engine = UEngine::EnsureEngine();
    EXPECT_EQ(UDbEffects::GetEngineCreators().Get(), engine.GetCreators().Get());
    const TRkPtr<IDbEffectLookCreator> shadow = engine.FindEffectCreator(CDbShadowEffect::kClassId);
    EXPECT_EQ(shadow.Get(), engine.GetCreators()->GetAt(5).Get());
    EXPECT_TRUE(dynamic_cast<CDbBevelEffectCreator*>(engine.FindEffectCreator(CDbBevelEffect::kClassId).Get()));
    EXPECT_FALSE(engine.FindEffectCreator(RkGuid{}));
    TRkPtr<CRkDict> stored = CRkDict::Create();
    stored->SetGUID(EffectKeyObject(kKeyEffectZelID), CDbInnerShadow::kClassId);
    EXPECT_TRUE(RkCast<CDbInnerShadow>(UDbEffects::CreateEffectFromParams(stored)));

    UEngine::ReleaseEngine();
    EXPECT_FALSE(UDbEffects::GetEngineCreators());
}

namespace {

int32_t CountLooks(const CDbLookDict& dict) {
    int32_t count = 0;
    for (const TRkPtr<IEnumeration> all = dict.EnumerateAll(); all->HasMoreElements(); all->Next())
        ++count;
    return count;
}

}  // namespace

// A document created while the engine is installed gets the fifteen
// standard fills and effect lists of one registered effect each (under the
// library's own string table every effect has the same fallback name, so
// the lists share one entry); one created after the engine is released gets
// neither.
TEST_F(Engine, NewDocumentsGetTheirLooksWhileTheEngineIsInstalled) {
    const FRect canvas{0, 0, 16, 16};
    const DbResolution resolution{72.0f, 0};
    CRkEngine& engine = UEngine::EnsureEngine();
    const TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    EXPECT_EQ(CountLooks(*root->GetFillLibrary()), 15);
    int32_t lists = 0;
    for (const TRkPtr<IEnumeration> all = root->GetEffectLibrary()->EnumerateAll(); all->HasMoreElements(); ++lists) {
        const TRkPtr<CDbEffectVector> list = RkCast<CDbEffectVector>(all->Next());
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_TRUE(engine.FindEffectCreator(list->GetEffectAt(0)->GetParams()->GetGUID(EffectKey(kKeyEffectZelID))));
    }
    EXPECT_GE(lists, 1);

    UEngine::ReleaseEngine();
    const TRkPtr<CDbDatabase> later = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(CountLooks(*later->GetRoot()->GetFillLibrary()), 0);
    EXPECT_EQ(CountLooks(*later->GetRoot()->GetEffectLibrary()), 0);
}
