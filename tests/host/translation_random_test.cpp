// Seeded random documents of nested groups, masks, instances, paths,
// rectangles and bitmaps at coordinates up to 64,000 pixels away from the
// page, imported into a host
// that may throw part way: every object the host made comes back, every
// group and symbol it opened is closed, the only flag is 1, the points are
// finite and the document is as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "appearance/color_fill.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "host/translation_support.h"

using namespace translation;

namespace {

class CRandomDocument {
public:
    CRandomDocument(uint32_t seed, int reach) : m_random(seed), m_reach(reach) {}

    // On the page, or anywhere a 64,000-pixel canvas reaches on either side.
    float Coordinate() { return float(Uniform(-m_reach, m_reach)); }
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }

    TRkPtr<IDbLook> AnyFill() {
        switch (Uniform(0, 3)) {
            case 0: return SolidFill();
            case 1: return GradientFill(uint8_t(std::array<int, 7>{2, 3, 4, 9, 10, 12, 13}[size_t(Uniform(0, 6))]),
                                        {{0.0f, 0xFF000000u}, {0.5f, 0x80FF8000u}, {1.0f, 0xFFFFFFFFu}},
                                        {{0.0f, 0xFF000000u}, {1.0f, 0x40000000u}});
            case 2: {
                CDbStdFillParms pattern;
                pattern.fillKind = UDbFillKind::kPattern;
                return FillOf(pattern);
            }
            default: return nullptr;
        }
    }

    TRkPtr<CDbElement> Shape(float x, float y) {
        const float w = float(Uniform(1, 40)), h = float(Uniform(1, 40));
        if (Chance(25)) {
            CDbPathAttributes attributes;
            attributes.fillLook = AnyFill();
            if (Chance(50))
                attributes.brushLook = Stroke(uint16_t(Uniform(1, 8)), Chance(50));
            TRkPtr<CDbPrimitiveRect> rect =
                CDbPrimitiveRect::Create({x, y, x + w, y + h}, Uniform(0, 10) / 10.0, &attributes);
            if (Chance(20)) {
                CMatrix3x3 perspective;
                perspective.SetValues(1, 0, 0.0001, 0, 1, 0, 0, 0, 1);
                rect->SetTransform(perspective);
            }
            return rect;
        }
        if (Chance(20))
            return CDbImage::Create({int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)}, 0xC0336699u);
        PathSpec spec;
        for (int i = Uniform(0, 3); i > 0; --i)
            spec.contours.push_back(Box(x + i, y + i, x + w + i, y + h + i, Chance(70)));
        spec.fill = AnyFill();
        spec.fillColor = 0xFF000000u | uint32_t(Uniform(0, 0xFFFFFF));
        if (Chance(40))
            spec.stroke = Stroke(uint16_t(Uniform(1, 8)), Chance(50));
        spec.withHandles = Chance(50);
        spec.handles[0] = {x, y};
        spec.handles[1] = {x + float(Uniform(0, 30)), y};
        spec.handles[2] = {x, y + float(Uniform(0, 30))};
        return MakePath(spec);
    }

    // An element near (x, y): its parts lie within 100 pixels, so what is
    // drawn stays small wherever it is.
    TRkPtr<CDbElement> Element(int depth, std::vector<TRkPtr<CDbMaster>>& masters, float nearX, float nearY) {
        const float x = nearX + float(Uniform(-100, 100)), y = nearY + float(Uniform(-100, 100));
        TRkPtr<CDbElement> element;
        if (depth < 3 && Chance(25)) {
            TRkPtr<CDbGroup> group = CDbGroup::Create();
            for (int i = Uniform(0, 3); i > 0; --i)
                group->InsertChildAt(Element(depth + 1, masters, x, y), 0);
            element = group;
        } else if (!masters.empty() && Chance(15)) {
            CMatrix3x3 placement;
            placement.SetTranslation(x, y);
            element = CDocumentBuilder::Instance(*masters[size_t(Uniform(0, int(masters.size()) - 1))], &placement);
        } else {
            element = Shape(x, y);
        }
        if (Chance(15))
            element->SetBlendMode(uint8_t(Uniform(1, 5)));
        if (Chance(30))
            element->SetOpacity(uint8_t(Uniform(0, 255)));
        if (Chance(10))
            element->SetVisible(false);
        if (Chance(25)) {
            TRkPtr<CRkDict> params = Params();
            params->SetColor(EffectKeyObject(kKeyShadowColor), 0x80000000u);
            AddEffect(*element, Chance(70) ? TRkPtr<IDbEffectLook>(CDbShadowEffect::Create(params.Get()))
                                           : TRkPtr<IDbEffectLook>(CDbColorFill::Create(nullptr)));
        }
        if (depth < 3 && Chance(20)) {
            TRkPtr<CDbElement> mask = Chance(30) ? TRkPtr<CDbElement>(CDbImage::Create(
                                                       {int32_t(x), int32_t(y), int32_t(x) + 8, int32_t(y) + 8},
                                                       0xFFFFFFFFu))
                                                 : Element(depth + 1, masters, x, y);
            element->SetMask(mask, uint8_t(CDbElement::kMaskActive | (Chance(50) ? CDbElement::kMaskClipOnly : 0)),
                             true);
        }
        return element;
    }

private:
    std::mt19937 m_random;
    int m_reach;
};

// Every element below (and the masks), with its effect list.
void CollectEffects(CDbElement& element, std::vector<std::pair<CDbElement*, CDbEffectVector*>>& out) {
    out.push_back({&element, element.GetEffects().Get()});
    for (int32_t i = 0; element.IsContainer() && i < element.GetChildCount(); ++i)
        if (const TRkPtr<CDbElement> child = element.GetChildAt(i))
            CollectEffects(*child, out);
    if (const TRkPtr<CDbElement> mask = element.GetMask())
        CollectEffects(*mask, out);
}

class TranslationRandom : public CTranslationTest {};

}  // namespace

TEST_F(TranslationRandom, HostStateBalancesAndTheDocumentStaysAsItWas) {
    // DEBUG_SEED=n runs that seed alone.
    const char* only = std::getenv("DEBUG_SEED");
    size_t paths = 0, images = 0, groups = 0, symbols = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        if (only && seed != uint32_t(std::atoi(only)))
            continue;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
            Reset();
            // Odd seeds on the page; even ones far out, where drawing what
            // the host cannot take may exceed what a bitmap can hold, which
            // fails that element alone.
            const bool onPage = seed % 2 == 1;
            CRandomDocument random(seed, onPage ? 300 : 64000);
            std::vector<TRkPtr<CDbMaster>> masters;
            for (int m = 0; m < 2; ++m) {
                std::vector<TRkPtr<CDbMaster>> none;
                masters.push_back(
                    Doc().AddMaster(m == 0 ? "A" : "B", {random.Shape(0, 0), random.Element(2, none, 0, 0)}));
            }
            for (int i = random.Uniform(1, 8); i > 0; --i)
                Add(random.Element(0, masters, random.Coordinate(), random.Coordinate()));
            std::vector<std::pair<CDbElement*, CDbEffectVector*>> before, after;
            CollectEffects(Cel(), before);
            // Round 0 as the host answers; round 1 without editable paths;
            // round 2 a host that throws at some call.
            if (round == 2)
                host.throwAtCall = size_t(random.Uniform(0, 40));
            EXPECT_EQ(Import(round != 1, true), 0u);
            CollectEffects(Cel(), after);
            EXPECT_EQ(before, after);
            paths += host.Calls("NewPath").size();
            images += host.images.size();
            groups += host.Calls("OpenGroup").size();
            symbols += host.Calls("OpenSymbol").size();
            for (uint32_t flag : host.flags) {
                EXPECT_EQ(flag, 1u);
            }
            if (round < 2 && onPage) {
                EXPECT_TRUE(host.flags.empty());
            }
            for (const std::string& line : host.Trace("#")) {
                const size_t brace = line.find('{');
                if (brace == std::string::npos)
                    continue;
                std::istringstream values(line.substr(brace + 1));
                for (std::string value; std::getline(values, value, ',');)
                    EXPECT_TRUE(std::isfinite(std::stod(value))) << line;
            }
        }
    }
    // The documents held every kind of host object.
    if (!only) {
        EXPECT_GT(paths, 100u);
        EXPECT_GT(images, 20u);
        EXPECT_GT(groups, 20u);
        EXPECT_GT(symbols, 20u);
    }
}
