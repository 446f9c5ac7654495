/*
 * Checks how UElementName takes a number off a name and how it picks a name that is not yet taken.
 * Text turns a literal into a CRkString, Names fills a CVector with such strings, and the results
 * are compared with Get(), that is, by pointer. These comparisons pass because equal texts are
 * given the same string object, so a result with the right letters in a separate object would
 * fail. The last test puts a counting vector in place of the plain one, to bound how much of the
 * list a single call reads.
 */
#include "framework/containers/element_name.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/interned_string.h"
#include "framework/containers/vector.h"

namespace {

TRkPtr<CRkString> Text(const std::u16string& text) { return CRkString::FromText(text); }

std::string Narrow(const CRkString* text) {
    if (text == nullptr)
        return "<null>";
    std::string narrow;
    // Goes unit by unit, so a surrogate pair prints as two question marks; the text goes into
    // trace messages alone, where that loss does not matter.
    for (char16_t unit : text->View())
        narrow += unit < 0x80 ? char(unit) : '?';
    return narrow;
}

TEST(ElementNameStrip, RemovesOnlyANumberAfterWhiteSpace) {
    // White space at the end goes even without a number ("Name "), but digits need white space
    // before them ("Layer12" stays). One number is taken per call, so "x 1 2" keeps its 1. A name
    // that is a bare number is left whole.
    const struct {
        std::u16string name, want;
    } kCases[] = {
        {u"Symbol 3", u"Symbol"},
        {u"Layer 12", u"Layer"},
        {u"Layer12", u"Layer12"},
        {u"Name ", u"Name"},
        {u"Symbol 3 \t", u"Symbol"},
        {u"a\t7", u"a"},
        {u"x 1 2", u"x 1"},
        {u"Wide\u20027", u"Wide"},
        {u"No\u00A07", u"No\u00A07"},  // no-break space is not white space here
        {u"3", u"3"},
        {u" 5", u" 5"},  // index 0 is never examined
        {u"  5", u" "},
        {u"", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(Text(c.name).Get()));
        EXPECT_EQ(UElementName::StripNumberSuffix(Text(c.name)).Get(), Text(c.want).Get());
    }
    // A null name gives null back, not the empty string.
    EXPECT_FALSE(UElementName::StripNumberSuffix(nullptr));
}

TEST(ElementNameStrip, NamesOverOneThousandUnitsStayWhole) {
    // 998 letters plus " 1" make 1000 units, the longest name still shortened; a second space
    // makes 1001 and the name comes back unchanged.
    const std::u16string base(998, u'n');
    EXPECT_EQ(UElementName::StripNumberSuffix(Text(base + u" 1")).Get(), Text(base).Get());  // 1000 units
    const std::u16string longer = base + u"  1";                                           // 1001 units
    EXPECT_EQ(UElementName::StripNumberSuffix(Text(longer)).Get(), Text(longer).Get());
}

TRkPtr<IVector> Names(std::initializer_list<const char16_t*> names) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    for (const char16_t* name : names)
        vector->Append(CRkString::FromText(name));
    return vector;
}

TEST(ElementNameMakeUnique, ACollisionTakesTheSmallestFreeNumber) {
    // The candidate loses its own number before counting starts at 1, which is why "Fresh 4"
    // forced against an empty list gives "Fresh 1". With "Symbol 1" and "Symbol 3" taken, the gap
    // at 2 is used. The force flag asks for a number even where nothing collides.
    const struct {
        const char16_t* candidate;
        std::initializer_list<const char16_t*> existing;
        bool force;
        const char16_t* want;
    } kCases[] = {
        {u"Symbol", {u"Symbol", u"Symbol 1"}, false, u"Symbol 2"},
        {u"Symbol 1", {u"Symbol 1"}, false, u"Symbol 2"},
        {u"Symbol 1", {u"Symbol 1", u"Symbol 3"}, false, u"Symbol 2"},
        {u"Symbol", {u"Symbol"}, false, u"Symbol 1"},
        {u"Fresh", {u"Symbol"}, true, u"Fresh 1"},
        {u"Fresh 4", {}, true, u"Fresh 1"},
        {u"Layer12", {u"Layer12"}, false, u"Layer12 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(Text(c.candidate).Get()));
        TRkPtr<IVector> existing = Names(c.existing);
        EXPECT_EQ(UElementName::MakeUnique(Text(c.candidate), existing.Get(), c.force).Get(), Text(c.want).Get());
    }
}

TEST(ElementNameMakeUnique, NoCollisionGivesTheCandidateItself) {
    TRkPtr<CRkString> candidate = Text(u"Button");
    TRkPtr<IVector> existing = Names({u"button", u"Button 1"});  // case-sensitive
    // A null entry in the list must be passed over without matching or failing.
    existing->Append(nullptr);
    EXPECT_EQ(UElementName::MakeUnique(candidate, existing.Get(), false).Get(), candidate.Get());
    EXPECT_EQ(UElementName::MakeUnique(candidate, nullptr, false).Get(), candidate.Get());
    // Unlike StripNumberSuffix, a null candidate yields the shared empty string.
    EXPECT_EQ(UElementName::MakeUnique(nullptr, nullptr, false).Get(), CRkString::GetEmpty().Get());
}

// A vector that counts the entries it is asked to look at, by GetAt or by a
// scan, so a test can show how often MakeUnique reads the existing names.
class CCountingVector final : public CVector {
public:
    static TRkPtr<CCountingVector> Create() { return RkAdopt(new (std::nothrow) CCountingVector()); }
    TRkPtr<IRkObject> GetAt(int32_t index) const override {
        ++m_visited;
        return CVector::GetAt(index);
    }
    // Charges a scan with the entries up to and including the match, or with the whole list when
    // nothing is found.
    int32_t IndexOf(const IRkObject* object, int32_t start) const override {
        const int32_t found = CVector::IndexOf(object, start);
        m_visited += found < 0 ? GetCount() : found + 1;
        return found;
    }
    int64_t Visited() const { return m_visited; }

private:
    CCountingVector() : CVector(0, 4) {}
    // Mutable because both reading methods are const.
    mutable int64_t m_visited = 0;
};

// Symbol, Symbol 1 .. Symbol 999 taken: the answer is Symbol 1000, and the
// names are read a bounded number of times each, not once per number tried.
TEST(ElementNameMakeUnique, ReadsTheExistingNamesOncePerCall) {
    // Searching the list afresh for each number would cost 1 + 2 + ... + 1000 visits and another
    // 1000 for the free name, 501500 in all; the limit below is 3000.
    constexpr int32_t kTaken = 1000;
    TRkPtr<CCountingVector> existing = CCountingVector::Create();
    existing->Append(Text(u"Symbol"));
    for (int32_t n = 1; n < kTaken; ++n)
        existing->Append(CRkString::FromUtf8("Symbol " + std::to_string(n)));
    EXPECT_EQ(UElementName::MakeUnique(Text(u"Symbol"), existing.Get(), false).Get(), Text(u"Symbol 1000").Get());
    EXPECT_LE(existing->Visited(), 3 * kTaken);
}

}  // namespace
