/*
 * Feeds written document files to the reader and checks the effects, styles and libraries that
 * come out. A test describes its content as fixture structs or hand-written blocks, turns that
 * into file bytes, reads them through CReadFile, then compares the resulting objects or the error
 * code. The fixture installs the engine's effect creators in UDbEffects before a test and clears
 * them afterwards, so that setting is shared state. Effects and the document's list are reached
 * through the document, while the style and effect libraries are taken from the reader and need
 * the flags of kWithLibraries.
 */
#include <gtest/gtest.h>

#include "appearance/bevel_effect.h"
#include "appearance/color_fill.h"
#include "appearance/effect_registry.h"
#include "appearance/placeholder_effect.h"
#include "appearance/shadow_effect.h"
#include "appearance/style.h"
#include "document/bitmap/image.h"
#include "document/look/effect_vector.h"
#include "document/look/look_dict.h"
#include "document/path/path.h"
#include "document/primitive/primitive_rect.h"
#include "raster/compositing_tables.h"
#include "reader/document_read_support.h"

namespace {

// Identifiers as the effects' descriptions write them.
constexpr const char16_t* kShadowId = u"{a7944db8-6ce2-11d1-8c76000502701850}";
// Also used for effects built in code, through kBevelParams and DictOf, so file and code name the
// same kind.
constexpr const char16_t* kBevelId = u"{7fe61102-6ce2-11d1-8c76000502701850}";
constexpr const char16_t* kColorFillId = u"{dd54adc0-a279-11d3-b92a000502f3fdbe}";
// No engine creator answers to this identifier, so an entry with it becomes a placeholder or,
// lacking a display name, is dropped.
constexpr const char16_t* kUnknownId = u"{01234567-89ab-cdef-0123456789abcdef}";
// Under this key an entry carries the name to show for it. The reader takes the key out of the
// parameters of known and unknown kinds alike; only a placeholder keeps the value, as its display
// name.
constexpr const char16_t* kDisplayKey = u"vekFile_WriteOnly_TemporaryEffectUiName";

using Params = std::vector<std::pair<std::u16string, std::u16string>>;

// Values are text even for numbers and colours, as the file stores them. The tests get them back
// typed: "3" as the long 3, "#203040" as the colour 0xFF203040.
const Params kShadowParams = {{u"EffectZelID", kShadowId},   {u"EffectIsVisible", u"true"},
                              {u"ShadowType", u"0"},         {u"ShadowColor", u"#203040"},
                              {u"ShadowBlur", u"3"},         {u"ShadowDistance", u"5"},
                              {u"ShadowAngle", u"315"}};
// BevelType "1" is the value of CDbBevelEffect::kOuterBevel, which is why the rendering test
// builds a CDbOuterBevelEffect from these same parameters.
const Params kBevelParams = {{u"EffectZelID", kBevelId}, {u"EffectIsVisible", u"true"}, {u"BevelType", u"1"},
                             {u"BevelWidth", u"4"},     {u"BevelContrast", u"60"},     {u"LightAngle", u"120"}};
// Four parameters, of which a placeholder keeps three: the display name is removed, and
// identifier, visibility and SparkleCount stay.
const Params kUnknownParams = {{u"EffectZelID", kUnknownId},
                               {u"EffectIsVisible", u"true"},
                               {kDisplayKey, u"Sparkle"},
                               {u"SparkleCount", u"7"}};

// The tag is the block the entry is stored under. Most entries use the default; the bevel in the
// first test uses "EPSv" to cover the other one.
FixtureEffect Effect(Params params, std::string tag = "EPDv") { return FixtureEffect{std::move(tag), std::move(params)}; }

// Only a carrier for effects: the tests never compare its geometry.
FixturePath SquarePath() {
    FixturePath path;
    path.bezier = {FixtureRectContour(0, 0, 4, 4)};
    return path;
}

// Puts the path at layer 0, frame 0, index 0, which is exactly where FirstElement looks for it.
FixtureDocument DocumentWith(const FixturePath& path) {
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{{FixtureElement::Path(path)}, false, std::nullopt});
    FixtureDocument document;
    document.layers.push_back(std::move(layer));
    return document;
}

// Null when the read failed, so a caller expecting an error can still use it. Tests that
// dereference the result directly assert first that the code is 0.
TRkPtr<CDbElement> FirstElement(const CReadFile& read) {
    if (!read.document)
        return nullptr;
    return ElementOf(*LayerAt(*read.document, 0), 0, 0);
}

// Keeps the values as text, so an effect built in code starts from the same strings that the file
// would carry.
TRkPtr<CRkDict> DictOf(const Params& params) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& [key, value] : params)
        dict->SetValue(CRkString::FromText(key), CRkString::FromText(value));
    return dict;
}

// Turns a null string into visible text, so comparing a missing name fails with a readable message
// instead of dereferencing null.
std::u16string TextOf(const TRkPtr<CRkString>& text) { return text ? std::u16string(text->View()) : u"(null)"; }

// Gives the tests a filled set of effect creators and a shortcut from an effect list to what the
// reader makes of it.
class EffectReader : public ::testing::Test {
protected:
    void SetUp() override {
        UCompositing::InitTables();
        // The vector is filled before it is installed. UDbEffects holds it in a static setting, so
        // it outlasts this method and needs the reset in TearDown.
        TRkPtr<IVector> creators = CVector::CreateEmpty();
        UDbEffects::RegisterEngineCreators(*creators);
        UDbEffects::SetEngineCreators(creators);
    }
    // Without this reset the creators would stay installed for whatever test runs next in the same
    // process.
    void TearDown() override { UDbEffects::SetEngineCreators(nullptr); }

    // The effects of the one path of a document whose path carries the list.
    static TRkPtr<CDbEffectVector> ReadPathEffects(const FixtureEffectList& list, uint32_t* code = nullptr) {
        FixturePath path = SquarePath();
        path.effects = list;
        CReadFile read(FileOf(DocumentWith(path)));
        // Stored before the element is looked at, so a file that fails to read still reports its
        // code although the result is null.
        if (code)
            *code = read.code;
        TRkPtr<CDbElement> element = FirstElement(read);
        // Null has two meanings here: the document could not be read, or its path has no list. A
        // caller that must tell them apart passes code.
        return element ? element->GetEffects() : nullptr;
    }
};

// Five entries are written and four are read. The fourth is unknown and nameless and is dropped,
// so the colour fill written at index 4 is found at index 3; the others keep their places.
TEST_F(EffectReader, KnownKindsUnknownKindAndBevelInOrder) {
    FixtureEffectList list;
    list.category = u"ec_Multiple";
    list.internalName = u"il_Mine";
    list.userName = u"Mine";
    // The bevel stands under "EPSv" between entries under "EPDv": both tags give an entry, and the
    // stored order holds across them.
    list.effects = {Effect(kShadowParams), Effect(kBevelParams, "EPSv"), Effect(kUnknownParams),
                    // Unknown and without a display name: nothing to show it by.
                    Effect({{u"EffectZelID", kUnknownId}, {u"SparkleCount", u"1"}}),
                    Effect({{u"EffectZelID", kColorFillId}, {u"EffectIsVisible", u"true"}})};
    const TRkPtr<CDbEffectVector> effects = ReadPathEffects(list);
    ASSERT_TRUE(effects);
    EXPECT_EQ(TextOf(effects->GetCategory()), u"ec_Multiple");
    EXPECT_EQ(TextOf(effects->GetInternalName()), u"il_Mine");
    EXPECT_EQ(TextOf(effects->GetUserName()), u"Mine");
    ASSERT_EQ(effects->GetCount(), 4);

    auto* shadow = dynamic_cast<CDbShadowEffect*>(effects->GetEffectAt(0).Get());
    ASSERT_TRUE(shadow);
    const TRkPtr<CRkDict> shadowParams = shadow->GetParams();
    // The stored text has six hex digits and no alpha; the colour comes back opaque, with 0xFF on
    // top.
    EXPECT_EQ(shadowParams->GetColorByName(u"ShadowColor"), 0xFF203040u);
    EXPECT_EQ(shadowParams->GetLongByName(u"ShadowBlur"), 3);
    EXPECT_EQ(shadowParams->GetLongByName(u"ShadowDistance"), 5);
    EXPECT_EQ(shadowParams->GetLongByName(u"ShadowAngle"), 315);

    auto* bevel = dynamic_cast<CDbBevelEffect*>(effects->GetEffectAt(1).Get());
    ASSERT_TRUE(bevel);
    const TRkPtr<CRkDict> bevelParams = bevel->GetParams();
    EXPECT_EQ(bevelParams->GetLongByName(u"BevelType"), CDbBevelEffect::kOuterBevel);
    EXPECT_EQ(bevelParams->GetLongByName(u"BevelWidth"), 4);
    EXPECT_EQ(bevelParams->GetLongByName(u"BevelContrast"), 60);
    EXPECT_EQ(bevelParams->GetLongByName(u"LightAngle"), 120);

    auto* placeholder = dynamic_cast<CDbPlaceholderEffect*>(effects->GetEffectAt(2).Get());
    ASSERT_TRUE(placeholder);
    // A placeholder stands for an effect the engine cannot create, and this name is what it can be
    // shown by.
    EXPECT_EQ(TextOf(placeholder->GetDisplayName()), u"Sparkle");
    const TRkPtr<CRkDict> kept = placeholder->GetParams();
    ASSERT_TRUE(kept);
    // The display name is taken out; the other parameters survive.
    EXPECT_EQ(kept->GetCount(), 3);
    EXPECT_FALSE(kept->GetStringByName(kDisplayKey));
    EXPECT_EQ(TextOf(kept->GetStringByName(u"SparkleCount")), u"7");
    // The identifier stays among the parameters, so the placeholder still tells which kind it
    // stands for.
    EXPECT_EQ(TextOf(kept->GetStringByName(u"EffectZelID")), kUnknownId);
    EXPECT_TRUE(placeholder->IsVisible());

    EXPECT_TRUE(dynamic_cast<CDbColorFill*>(effects->GetEffectAt(3).Get()));
}

// A known kind has no use for the stored name, yet it must not linger among the effect's
// parameters.
TEST_F(EffectReader, AKnownKindDropsTheDisplayName) {
    Params params = kShadowParams;
    // Added to a copy, since kShadowParams is shared by the other tests.
    params.emplace_back(kDisplayKey, u"Shadow");
    FixtureEffectList list;
    list.effects = {Effect(params)};
    const TRkPtr<CDbEffectVector> effects = ReadPathEffects(list);
    ASSERT_TRUE(effects);
    ASSERT_EQ(effects->GetCount(), 1);
    auto* shadow = dynamic_cast<CDbShadowEffect*>(effects->GetEffectAt(0).Get());
    ASSERT_TRUE(shadow);
    EXPECT_FALSE(shadow->GetParams()->GetStringByName(kDisplayKey));
}

// The same shadow is stored three times with blur 1, 2 and 4, so the blur tells which entry
// survived. Only the one after both "CATs" and "INMs" does, and the lost ones raise no error.
TEST_F(EffectReader, EntriesBeforeBothNamesAreLost) {
    // Stored by hand: an entry before "CATs", one between the names, one after.
    const auto entry = [](CObjectStreamWriter& out, const char16_t* blur) {
        out.Begin("EPDv");
        for (const auto& [key, value] : kShadowParams) {
            // A parameter is a "DCEv" block with its key and its value. Only the value of
            // ShadowBlur is swapped for the caller's; the other parameters are the same in all
            // three entries.
            out.Begin("DCEv").String("DCKs", key).String("DCVs", key == u"ShadowBlur" ? blur : value).End();
        }
        out.End();
    };
    FixturePath path = SquarePath();
    // Writes the whole "EFLv" block itself, with path.effects left unset, because the order of
    // names and entries is the point here. It refers to the local lambda above, so the file must
    // be built within this scope.
    path.extraItems = [&](CObjectStreamWriter& out) {
        out.Begin("EFLv");
        entry(out, u"1");
        out.String("CATs", u"ec_Single");
        entry(out, u"2");
        out.String("INMs", u"il_A");
        entry(out, u"4");
        out.End();
    };
    CReadFile read(FileOf(DocumentWith(path)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbEffectVector> effects = FirstElement(read)->GetEffects();
    ASSERT_TRUE(effects);
    ASSERT_EQ(effects->GetCount(), 1);
    EXPECT_EQ(effects->GetEffectAt(0)->GetParams()->GetLongByName(u"ShadowBlur"), 4);
}

// Three ways to end up with no effects: nothing stored, entries stored too early, and an entry the
// reader drops. None of them is an error, so the document still reads with code 0.
TEST_F(EffectReader, ListsWithoutATakenEntryAreNull) {
    struct Case {
        const char* what;
        FixtureEffectList list;
    };
    // Has both names but no entries; a missing name would fail the document instead.
    FixtureEffectList empty;
    FixtureEffectList early;
    early.effects = {Effect(kShadowParams)};
    // Writes the entries ahead of the names, where they are lost.
    early.effectsFirst = true;
    FixtureEffectList dropped;
    dropped.effects = {Effect({{u"EffectZelID", kUnknownId}})};
    for (const Case& c : {Case{"no entries", empty}, Case{"entries before the names", early},
                          Case{"only an unknown kind without a name", dropped}}) {
        SCOPED_TRACE(c.what);
        uint32_t code = 1;
        FixturePath path = SquarePath();
        path.effects = c.list;
        CReadFile read(FileOf(DocumentWith(path)));
        ASSERT_EQ(read.code, 0u);
        const TRkPtr<CDbEffectVector> effects = FirstElement(read)->GetEffects();
        // An empty list leaves the path without one.
        EXPECT_TRUE(!effects || effects->GetCount() == 0);
        (void)code;
    }
}

// Unlike a misplaced entry, which is lost silently, a missing name fails the whole document. Round
// 0 leaves out the category, round 1 the internal name.
TEST_F(EffectReader, MissingNamesFailTheDocument) {
    for (int missing = 0; missing < 2; ++missing) {
        SCOPED_TRACE(missing);
        FixtureEffectList list;
        list.effects = {Effect(kShadowParams)};
        (missing == 0 ? list.category : list.internalName).reset();
        // Starts at the success value, so a read that wrongly succeeds cannot pass the check
        // below.
        uint32_t code = 0;
        ReadPathEffects(list, &code);
        EXPECT_EQ(code, kDatabaseErrorCode);
    }
}

// Two paths carry a list that the document also files in its library, and a third carries the same
// effects under another internal name. The first two must end up with the library's own object;
// the third keeps a separate list.
TEST_F(EffectReader, EqualListOfTheDocumentLibraryIsShared) {
    FixtureEffectList list;
    list.category = u"ec_Single";
    list.internalName = u"il_Shared";
    list.effects = {Effect(kShadowParams)};
    FixtureEffectList other = list;
    other.internalName = u"il_Other";
    FixturePath first = SquarePath(), second = SquarePath(), third = SquarePath();
    first.effects = list;
    second.effects = list;
    third.effects = other;
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{{FixtureElement::Path(first), FixtureElement::Path(second),
                                     FixtureElement::Path(third)},
                                    false,
                                    std::nullopt});
    FixtureDocument document;
    document.layers.push_back(std::move(layer));
    // The second list has no entries and shows that such a list beside the real one does not
    // disturb the lookup or the sharing.
    document.documentEffects = std::vector<FixtureEffectList>{list, FixtureEffectList{}};
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbLookDict> library = read.document->GetRoot()->GetEffectLibrary();
    const TRkPtr<IDbLook> filed =
        library->FindInCategory(CRkString::FromLiteral(u"ec_Single").Get(), CRkString::FromLiteral(u"il_Shared").Get());
    ASSERT_TRUE(filed);
    // The pointer returned by LayerAt is gone after this line, so the reference relies on the
    // document in read keeping the layer alive.
    const CDbLayer& read0 = *LayerAt(*read.document, 0);
    const TRkPtr<CDbEffectVector> a = ElementOf(read0, 0, 0)->GetEffects();
    const TRkPtr<CDbEffectVector> b = ElementOf(read0, 0, 1)->GetEffects();
    const TRkPtr<CDbEffectVector> c = ElementOf(read0, 0, 2)->GetEffects();
    ASSERT_TRUE(a && b && c);
    // Compares addresses: two equal copies would not do.
    EXPECT_EQ(a.Get(), b.Get());
    // The cast brings the list to the interface type the library returns, so both sides are
    // addresses of the same base.
    EXPECT_EQ(static_cast<IDbLook*>(a.Get()), filed.Get());
    // Another name is not the library's list.
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(c->GetCount(), 1);
}

// Reads the same bytes twice, with and without kReadEffects. The document reads either way;
// without the flag the list is simply absent from the library.
TEST_F(EffectReader, DocumentListIsSkippedWithoutItsOption) {
    FixtureEffectList list;
    // The category is left at the fixture's default, which is the u"ec_Single" the lookup below
    // asks for.
    list.internalName = u"il_Skipped";
    list.effects = {Effect(kShadowParams)};
    FixtureDocument document = DocumentWith(SquarePath());
    document.documentEffects = std::vector<FixtureEffectList>{list};
    const auto filed = [&](uint32_t flags) {
        CReadFile read(FileOf(document), flags);
        EXPECT_EQ(read.code, 0u);
        // The library object itself exists even when the list was skipped, so it is searched
        // without a null check.
        return bool(read.document->GetRoot()->GetEffectLibrary()->FindInCategory(
            CRkString::FromLiteral(u"ec_Single").Get(), CRkString::FromLiteral(u"il_Skipped").Get()));
    };
    EXPECT_TRUE(filed(CDbFileReader::kReadForHosts));
    EXPECT_FALSE(filed(CDbFileReader::kReadForHosts & ~CDbFileReader::kReadEffects));
}

// The path and the primitive inside it both carry a list. The element becomes the primitive and
// takes the primitive's list; the outer one is neither used nor merged in, hence a count of 1 and
// the bevel alone.
TEST_F(EffectReader, PrimitiveCarriesItsOwnList) {
    FixtureEffectList own;
    own.internalName = u"il_Own";
    own.effects = {Effect(kBevelParams)};
    FixtureEffectList outer;
    outer.internalName = u"il_Outer";
    outer.effects = {Effect(kShadowParams)};
    FixturePath path = SquarePath();
    path.effects = outer;
    FixturePrimitive primitive;
    primitive.rect = FixtureRect{0.0, 1.0, 2.0, 11.0, 12.0};
    primitive.effects = own;
    path.primitive = primitive;
    CReadFile read(FileOf(DocumentWith(path)));
    ASSERT_EQ(read.code, 0u);
    TRkPtr<CDbElement> element = FirstElement(read);
    ASSERT_TRUE(RkCast<CDbPrimitiveRect>(element));
    const TRkPtr<CDbEffectVector> effects = element->GetEffects();
    ASSERT_TRUE(effects);
    EXPECT_EQ(TextOf(effects->GetInternalName()), u"il_Own");
    ASSERT_EQ(effects->GetCount(), 1);
    EXPECT_TRUE(dynamic_cast<CDbBevelEffect*>(effects->GetEffectAt(0).Get()));
}

// An opaque square on a transparent 24 x 24 bitmap.
TRkPtr<CDbImage> SquareImage() {
    // The square spans 8 to 16 of 24 pixels, which leaves a margin of 8 on each side for effects
    // to spread into.
    TRkPtr<CDbImage> image = CDbImage::Create(IRect{0, 0, 24, 24}, 0x00FFFFFF);
    image->FillRect(IRect{8, 8, 16, 16}, 0xFFC04020, 1);
    return image;
}

// Applies a list read from a file and a list assembled by hand to the same source and expects
// identical pixels, which ties the stored text of the parameters to the drawn result.
TEST_F(EffectReader, ReadEffectsRenderLikeTheSameEffectsBuiltInCode) {
    FixtureEffectList list;
    list.effects = {Effect(kBevelParams), Effect(kShadowParams)};
    const TRkPtr<CDbEffectVector> read = ReadPathEffects(list);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetCount(), 2);

    // Created without names, because only the effects and their order are compared through the
    // pixels.
    const TRkPtr<CDbEffectVector> built = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    // Bevel first, then shadow, as in the file: the order of the list is part of what is compared.
    built->Append(CDbOuterBevelEffect::Create(DictOf(kBevelParams).Get()));
    built->Append(CDbShadowEffect::Create(DictOf(kShadowParams).Get()));

    const TRkPtr<CDbImage> source = SquareImage();
    const TRkPtr<CDbImage> fromFile = read->ApplyEffects(nullptr, *source, nullptr);
    const TRkPtr<CDbImage> fromCode = built->ApplyEffects(nullptr, *source, nullptr);
    ASSERT_TRUE(fromFile && fromCode);
    const IRect bounds = fromCode->GetPixelBounds();
    const IRect fileBounds = fromFile->GetPixelBounds();
    // Must hold before the pixel loop, which walks the bounds of one image and reads both at the
    // same coordinates.
    ASSERT_TRUE(fileBounds.left == bounds.left && fileBounds.top == bounds.top && fileBounds.right == bounds.right &&
                fileBounds.bottom == bounds.bottom);
    // The effects did something: the result reaches past the square.
    EXPECT_TRUE(bounds.left < 8 || bounds.right > 16 || bounds.top < 8 || bounds.bottom > 16);
    // Differences are counted instead of asserted one by one, so a mismatch is reported as a
    // single number.
    int32_t differing = 0;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x)
            differing += fromFile->GetPixel(x, y) != fromCode->GetPixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// Style library.

FixtureImage Swatch(int32_t side, uint32_t colour) {
    FixtureImage image;
    image.width = image.height = side;
    // Larger than both sides used here, 33 and 69, so a swatch fits in one tile.
    image.tileSize = 128;
    image.pixels.assign(size_t(side) * size_t(side), colour);
    return image;
}

FixtureDocument DocumentWithStyles(std::vector<FixtureStyle> styles) {
    FixtureDocument document = DocumentWith(SquarePath());
    document.styleLibrary = std::move(styles);
    // Present but empty on purpose: reading with kWithLibraries fails when the effect library
    // block is absent, even if a test is only interested in styles.
    document.effectLibrary = std::vector<FixtureEffectList>{};
    return document;
}

// Compares edge by edge and exactly, so a failure names the edge that is off.
void ExpectRect(const FRect& got, const FRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// Asks for both library passes on top of what the hosts read. A file read with these flags needs
// both blocks, though either may be empty.
constexpr uint32_t kWithLibraries =
    CDbFileReader::kReadForHosts | CDbFileReader::kReadStyleLibrary | CDbFileReader::kReadEffectLibrary;

// Gives the first style a value for its fields that differs from the defaults where the second,
// plain style shows them, then reads both back from one library.
TEST_F(EffectReader, StyleReadBackFieldByField) {
    FixtureStyle style;
    style.name = u"Warm";
    style.firstValue = 0x1FF;
    style.secondValue = 0x2A;
    FixtureAttributes attributes;
    attributes.brushColor = 0xFF102030u;
    attributes.fillColor = 0xFF405060u;
    style.attributes = attributes;
    style.handles = std::array<double, 6>{1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    style.placement = 2;
    style.flag = true;
    style.bounds = std::array<int32_t, 4>{-3, -4, 30, 40};
    FixtureEffectList effects;
    effects.internalName = u"il_StyleFx";
    effects.effects = {Effect(kShadowParams)};
    style.effects = effects;
    // The sides differ so that the two kept previews can be told apart, and the colours show which
    // swatch each came from.
    style.previews = {Swatch(33, 0xFFFF0000u), Swatch(69, 0xFF00FF00u), Swatch(33, 0xFF0000FFu)};
    style.font = u"Verdana";
    style.floats = {{"PTSf", "18.75"}, {"HSCf", "1.25"}, {"RKNf", "0.5"}, {"LEDf", "1.5"},
                    // Not part of a style: skipped.
                    {"KRNf", "9.0"}};
    style.ints = {{"LDMi", 1}, {"JSTi", 2}, {"TAAi", 3}, {"TA1i", 200}, {"TA2i", 50}, {"TOSi", 4}};
    style.bools = {{"ATKb", false}, {"TIAb", false}, {"BOLb", true}, {"ITLb", false}, {"UNDb", true}};
    FixtureStyle plain;

    CReadFile read(FileOf(DocumentWithStyles({style, plain})), kWithLibraries);
    ASSERT_EQ(read.code, 0u);
    // The library belongs to the reader, not to the document's root, so the CReadFile must be kept
    // for access to it.
    const TRkPtr<IVector> library = read.reader.GetStyleLibrary();
    ASSERT_TRUE(library);
    ASSERT_EQ(library->GetCount(), 2);
    auto* got = dynamic_cast<CDbStyle*>(library->GetAt(0).Get());
    ASSERT_TRUE(got);
    EXPECT_EQ(TextOf(got->GetName()), u"Warm");
    uint32_t pathFlags = 0, textFlags = 0;
    got->GetFlags(pathFlags, textFlags);
    EXPECT_EQ(pathFlags, 0x1FFu);
    EXPECT_EQ(textFlags, 0x2Au);
    CDbPathAttributes record;
    got->GetPathAttributes(record);
    EXPECT_EQ(record.brushColor, 0xFF102030u);
    EXPECT_EQ(record.fillColor, 0xFF405060u);
    // The six stored numbers pair up as x and y: i = 1 takes handles[2] and handles[3], 3.5 and
    // 4.5. Halves are exact in float, so the narrowing from double loses nothing and exact
    // comparison works.
    const float handles[6] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record.fillHandles[i].x, handles[2 * i]);
        EXPECT_EQ(record.fillHandles[i].y, handles[2 * i + 1]);
    }
    EXPECT_EQ(record.strokePlacement, 2u);
    EXPECT_EQ(record.fillOverStroke, 1);
    ExpectRect(record.bounds, FRect{-3.0f, -4.0f, 30.0f, 40.0f});
    const TRkPtr<CDbEffectVector> styleEffects = got->GetEffects();
    ASSERT_TRUE(styleEffects);
    ASSERT_EQ(styleEffects->GetCount(), 1);
    EXPECT_TRUE(dynamic_cast<CDbShadowEffect*>(styleEffects->GetEffectAt(0).Get()));

    EXPECT_EQ(TextOf(got->GetFontName()), u"Verdana");
    EXPECT_EQ(got->GetPointSize(), 18);  // truncated
    EXPECT_EQ(got->GetHorizontalScale(), 1.25);
    EXPECT_EQ(got->GetRangeKerning(), 0.5);
    double leading = 0.0;
    int32_t leadingMode = 0;
    got->GetLeading(leading, leadingMode);
    EXPECT_EQ(leading, 1.5);
    EXPECT_EQ(leadingMode, 1);
    EXPECT_EQ(got->GetJustification(), 2);
    EXPECT_FALSE(got->GetAutoKern());
    // Starts at the opposite of the expected value, so a getter that writes nothing is noticed.
    // The style bits below do the same.
    bool antiAliased = true;
    int32_t mode = 0;
    got->GetAntiAlias(antiAliased, mode);
    EXPECT_FALSE(antiAliased);
    EXPECT_EQ(mode, 3);
    int32_t level1 = 0, level2 = 0, oversampling = 0;
    got->GetAntiAliasLevels(level1, level2, oversampling);
    EXPECT_EQ(level1, 200);
    EXPECT_EQ(level2, 50);
    EXPECT_EQ(oversampling, 4);
    bool bold = false, italic = true, underline = false;
    got->GetStyleBits(bold, italic, underline);
    EXPECT_TRUE(bold);
    EXPECT_FALSE(italic);
    EXPECT_TRUE(underline);
    // The first two previews are kept; the third (blue) is not.
    const TRkPtr<CDbImage> small = got->GetSmallPreview();
    const TRkPtr<CDbImage> large = got->GetLargePreview();
    ASSERT_TRUE(small && large);
    // Pixel 16 is the middle of a side of 33, and 34 the middle of a side of 69, so the samples
    // lie well inside the swatches.
    EXPECT_EQ(small->GetPixel(16, 16), 0xFFFF0000u);
    EXPECT_EQ(large->GetPixel(34, 34), 0xFF00FF00u);

    // The plain style: the text defaults where only the required items stand.
    auto* second = dynamic_cast<CDbStyle*>(library->GetAt(1).Get());
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->GetName());
    EXPECT_EQ(second->GetHorizontalScale(), 1.0);
    got = second;
    // The three variables still hold 200, 50 and 4 from the first style, so the defaults below can
    // only come from this call.
    got->GetAntiAliasLevels(level1, level2, oversampling);
    EXPECT_EQ(level1, 192);
    EXPECT_EQ(level2, 64);
    EXPECT_EQ(oversampling, 8);
    EXPECT_TRUE(got->GetAutoKern());
    CDbPathAttributes plainRecord;
    got->GetPathAttributes(plainRecord);
    // Inside out, with left greater than right and top greater than bottom: this is how bounds
    // read when the style stores none.
    ExpectRect(plainRecord.bounds, FRect{32000.0f, 32000.0f, -32000.0f, -32000.0f});
    EXPECT_FALSE(got->GetEffects());
}

TEST_F(EffectReader, StyleLackingARequiredItemFailsTheDocument) {
    const char* items[] = {"ZSFi", "ZSOi", "PATv", "PSXf", "PSYf", "PEXf", "PEYf", "PFXf",
                           "PFYf", "BRPi", "FOTb", "FONs", "PTSf", "BOLb", "ITLb", "UNDb"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        // The style written by hand so that exactly one item is left out.
        FixtureDocument document = DocumentWith(SquarePath());
        CLayeredDocumentWriter writer;
        CObjectStreamWriter::Bytes body = writer.Stream(document);
        CObjectStreamWriter out;
        out.Begin("ZSLv").Begin("ZSTv");
        const std::string skip = item;
        // Writes an item unless its tag is this round's, so the tags used below must be spelled as
        // in the array above.
        const auto put = [&](const char* tag, const std::function<void()>& write) {
            if (skip != tag)
                write();
        };
        put("ZSFi", [&] { out.Int("ZSFi", 0); });
        put("ZSOi", [&] { out.Int("ZSOi", 0); });
        // Skipped or written as a whole block with both values. They are signed forms of 32-bit
        // patterns: -16777216 is 0xFF000000 and -1 is 0xFFFFFFFF.
        put("PATv", [&] { out.Begin("PATv").Int("BCLi", -16777216).Int("FCLi", -1).End(); });
        for (const char* handle : {"PSXf", "PSYf", "PEXf", "PEYf", "PFXf", "PFYf"})
            put(handle, [&] { out.Float(handle, 0.0); });
        put("BRPi", [&] { out.Int("BRPi", 1); });
        put("FOTb", [&] { out.Bool("FOTb", false); });
        put("FONs", [&] { out.String("FONs", u"Arial"); });
        put("PTSf", [&] { out.Float("PTSf", 12.0); });
        for (const char* bit : {"BOLb", "ITLb", "UNDb"})
            put(bit, [&] { out.Bool(bit, false); });
        out.End().End();
        CObjectStreamWriter::Bytes stream = out.Get();
        // Joins two runs of items into one stream: the hand-written style library comes first, the
        // ordinary body follows it.
        stream.insert(stream.end(), body.begin(), body.end());
        CReadFile read(FileOfStream(stream), kWithLibraries);
        EXPECT_EQ(read.code, kDatabaseErrorCode);
    }
}

// Checks two rules: a list without entries is not kept, so three stored lists give two, and a
// later library block replaces an earlier one.
TEST_F(EffectReader, EffectLibraryKeepsListsOnlyAndTheLastBlockWins) {
    FixtureEffectList shadow;
    shadow.internalName = u"il_Shadow";
    shadow.effects = {Effect(kShadowParams)};
    FixtureEffectList bevel;
    bevel.internalName = u"il_Bevel";
    bevel.effects = {Effect(kBevelParams)};
    FixtureDocument document = DocumentWith(SquarePath());
    // Needed although empty, since kWithLibraries also runs the style pass, which fails without
    // its block.
    document.styleLibrary = std::vector<FixtureStyle>{};
    // A list without entries stands between the two.
    document.effectLibrary = std::vector<FixtureEffectList>{shadow, FixtureEffectList{}, bevel};
    CReadFile read(FileOf(document), kWithLibraries);
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<IVector> library = read.reader.GetEffectLibrary();
    ASSERT_TRUE(library);
    ASSERT_EQ(library->GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto* list = dynamic_cast<CDbEffectVector*>(library->GetAt(i).Get());
        ASSERT_TRUE(list);
        EXPECT_EQ(TextOf(list->GetInternalName()), i == 0 ? u"il_Shadow" : u"il_Bevel");
    }
    // An empty block gives an empty vector. Null is what the reader returns when the pass did not
    // run.
    ASSERT_TRUE(read.reader.GetStyleLibrary());
    EXPECT_EQ(read.reader.GetStyleLibrary()->GetCount(), 0);

    // A second "ZEPv" after the body replaces the first.
    CLayeredDocumentWriter writer;
    CObjectStreamWriter::Bytes stream = writer.Stream(document);
    CObjectStreamWriter tail;
    // The stream already holds a library block with the shadow and the bevel; this one holds only
    // the bevel and comes after it.
    tail.Begin("ZEPv");
    CVectorFixtureWriter::EffectList(tail, bevel);
    tail.End();
    const CObjectStreamWriter::Bytes extra = tail.Get();
    stream.insert(stream.end(), extra.begin(), extra.end());
    CReadFile again(FileOfStream(stream), kWithLibraries);
    ASSERT_EQ(again.code, 0u);
    // One list, not three: the later block replaced the earlier one instead of adding to it.
    ASSERT_EQ(again.reader.GetEffectLibrary()->GetCount(), 1);
}

// Tries each library block without the other. An empty block is enough for its pass, an absent one
// fails the read, and without the library flags neither is needed.
TEST_F(EffectReader, LibraryPassWithoutItsBlockFails) {
    FixtureDocument document = DocumentWith(SquarePath());
    document.styleLibrary = std::vector<FixtureStyle>{};
    CReadFile withoutEffects(FileOf(document), kWithLibraries);
    EXPECT_EQ(withoutEffects.code, kDatabaseErrorCode);
    // Resetting leaves the block out of the file, while an empty vector, as on the next line,
    // still writes one.
    document.styleLibrary.reset();
    document.effectLibrary = std::vector<FixtureEffectList>{};
    CReadFile withoutStyles(FileOf(document), kWithLibraries);
    EXPECT_EQ(withoutStyles.code, kDatabaseErrorCode);
    // Read as the hosts read, neither pass runs.
    CReadFile hosts(FileOf(document));
    EXPECT_EQ(hosts.code, 0u);
    EXPECT_FALSE(hosts.reader.GetStyleLibrary());
}

// Places the same list in the path, a style, the effect library and the document's own list, so
// that cuts fall inside all of these blocks.
TEST_F(EffectReader, CutStreamsFailCleanly) {
    FixtureStyle style;
    FixtureEffectList list;
    list.effects = {Effect(kShadowParams), Effect(kUnknownParams)};
    style.effects = list;
    FixtureDocument document = DocumentWith([&] {
        FixturePath path = SquarePath();
        path.effects = list;
        return path;
    }());
    document.styleLibrary = std::vector<FixtureStyle>{style};
    document.effectLibrary = std::vector<FixtureEffectList>{list};
    document.documentEffects = std::vector<FixtureEffectList>{list};
    CLayeredDocumentWriter writer;
    const CObjectStreamWriter::Bytes stream = writer.Stream(document);
    {
        // Shows that the uncut stream reads, so the failures below come from the cutting alone.
        CReadFile whole(FileOfStream(stream), kWithLibraries);
        ASSERT_EQ(whole.code, 0u);
    }
    // Every cut ends inside a block (the last byte closes the body).
    for (size_t length = 1; length < stream.size(); length += 3) {
        SCOPED_TRACE(length);
        const CObjectStreamWriter::Bytes cut(stream.begin(), stream.begin() + std::ptrdiff_t(length));
        // The bytes are cut before they are compressed and wrapped, so the PNG around them is
        // whole and only the body ends early.
        CReadFile read(FileOfStream(cut), kWithLibraries);
        EXPECT_EQ(read.code, kDatabaseErrorCode);
        // The document is assigned only when ReadDocument returns, so a failed read leaves no
        // partial document behind.
        EXPECT_FALSE(read.document);
    }
}

}  // namespace
