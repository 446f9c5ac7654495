// The kind texts of elements: the string of each kind's id from the current
// resource module, with the child count for a group.

#include <gtest/gtest.h>

#include <string>

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/hotspot.h"
#include "document/layer.h"
#include "document/path/path.h"
#include "document/path/shape_builders.h"
#include "document/primitive/primitive_rect.h"
#include "document/render_fakes.h"
#include "document/root_fakes.h"
#include "document/slice.h"
#include "document/text/text.h"
#include "framework/containers/unique_name.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

namespace {

// A host's texts for the kind ids, each naming its id so that a wrong id
// shows.
class CKindTexts {
public:
    // Each id the tests below expect is stored as T plus its decimal digits: 10923 becomes T10923.
    // An id missing here would not read as its T text, so a new case with a new id needs that id
    // in this list too.
    CKindTexts() {
        for (uint32_t id : {10923u, 10924u, 10925u, 10926u, 10927u, 10929u, 10930u, 10933u, 10935u, 10936u,
                            10937u, 10966u, 10967u, 10215u})
            m_module.AddString(id, u"T" + Digits(id));
    }
    // Hands out a reference to the member, so the CKindTexts object has to outlive any scope
    // opened on it. The tests declare texts before the scope, and locals are destroyed in reverse
    // order, which closes the scope first.
    const CRkResourceModule& Module() const { return m_module; }
    static std::u16string Digits(uint32_t id) {
        std::u16string text;
        for (char c : std::to_string(id))
            text.push_back(char16_t(c));
        return text;
    }

private:
    CRkResourceModule m_module;
};

// A null text becomes a readable marker, so a kind that unexpectedly answers null fails the
// comparison with both strings printed and is not dereferenced.
std::u16string TextOf(const TRkPtr<CRkString>& text) {
    return text ? std::u16string(text->View()) : u"(null)";
}

std::u16string T(uint32_t id) { return u"T" + CKindTexts::Digits(id); }

TRkPtr<CDbGroup> GroupOf(int32_t children) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    for (int32_t i = 0; i < children; ++i)
        group->InsertChildAt(CSolidElement::Create({0, 0, 2, 2}, 0xFF000000), CDbElement::kAppendIndex);
    return group;
}

// Each contour is a closed triangle, 5 wide, that starts 10 units right of the one before, so
// contours do not touch: the first ends at x = 5 and the second begins at x = 10. Zero contours
// leaves the path empty.
TRkPtr<CDbPath> PathOf(int32_t contours) {
    TRkPtr<CDbPath> path = CDbPath::Create();
    for (int32_t i = 0; i < contours; ++i) {
        const float x = float(10 * i);
        path->MoveTo(FPoint{x, 0});
        path->LineTo(FPoint{x + 5, 0});
        path->LineTo(FPoint{x + 5, 5});
        path->ClosePath();
    }
    return path;
}

TRkPtr<CDbText> TextElement(bool onPath) {
    const FRect box = {0, 0, 50, 20};
    return CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, onPath ? PathOf(1) : nullptr, 0, 0.0);
}

TRkPtr<CDbElement> Alias(int32_t kind) { return CFakeAlias::Create(kind, GetUniqueName(0x5151)); }

TEST(ElementDescription, EachKindHasItsText) {
    CKindTexts texts;
    // The descriptions are read later, in the loop, so the scope must still be open there.
    CRkResourceModuleScope scope(texts.Module());
    const struct {
        TRkPtr<CDbElement> element;
        std::u16string want;
        const char* why;
    } kCases[] = {
        {CDbImage::Create({0, 0, 3, 3}, 0xFF000000), T(10926), "bitmap"},
        {GroupOf(1), T(10925) + u": 1 " + T(10923), "group of one"},
        {GroupOf(3), T(10925) + u": 3 " + T(10924), "group of three"},
        {GroupOf(0), T(10925) + u": 0 " + T(10924), "empty group"},
        {PathOf(0), T(10927), "path without contours"},
        {PathOf(1), T(10927), "path of one contour"},
        {PathOf(2), T(10929), "path of two contours"},
        {TextElement(false), T(10930), "text"},
        {TextElement(true), T(10936), "text on a path"},
        {CDbSliceURL::CreateFromRect({0, 0, 5, 5}), T(10937), "slice (before hotspot)"},
        {CDbURL::CreateFromRect({0, 0, 5, 5}), T(10933), "hotspot"},
        {CDbAlias::Create(GetUniqueName(0x5152), nullptr, 0, nullptr), T(10935), "unbound instance"},
        {Alias(0), T(10935), "plain symbol"},
        {Alias(1), T(10966), "button"},
        {Alias(2), T(10967), "animation"},
        {Alias(5), T(10935), "unknown kind"},
        {Alias(-1), T(10935), "negative kind"},
        {CDbPrimitiveRect::Create({0, 0, 5, 5}, 0.0, nullptr), T(10215), "rectangle primitive's own"},
    };
    // A group's text is built from two looked-up strings around the count. Only a count of exactly
    // one takes 10923; three and also zero take 10924, so an empty group reads T10925: 0 T10924.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(TextOf(c.element->GetDescription()), c.want);
    }
}

TEST(ElementDescription, KindsWithoutTextAnswerNull) {
    CKindTexts texts;
    CRkResourceModuleScope scope(texts.Module());
    // The module is installed here, so null means that the kind has no text at all. A failed
    // lookup looks different: it gives the placeholder text, as the next test shows.
    EXPECT_FALSE(CSolidElement::Create({0, 0, 2, 2}, 0)->GetDescription());
    EXPECT_FALSE(CDbLayer::Create(CRkString::FromText(u"L"), CDbLayer::kNormalLayer, 0)->GetDescription());
}

// The library's own string table holds none of these ids: without a host's
// module every kind reads the loader's placeholder.
TEST(ElementDescription, WithoutTheHostsTextsThePlaceholderShows) {
    const std::u16string missing = URkResource::kMissingString;
    EXPECT_EQ(TextOf(CDbImage::Create({0, 0, 1, 1}, 0)->GetDescription()), missing);
    EXPECT_EQ(TextOf(PathOf(2)->GetDescription()), missing);
    // A group still composes its text: both looked-up parts turn into the placeholder and the
    // count of 2 stays.
    EXPECT_EQ(TextOf(GroupOf(2)->GetDescription()), missing + u": 2 " + missing);
}

}  // namespace
