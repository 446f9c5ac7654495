/*
 * Checks how CRkString turns numbers, points, colours, GUIDs and booleans into text and reads them
 * back. The writing test compares exact texts; the reading tests mostly feed odd input, since the
 * readers do not reject bad text but return whatever leading part they understood, or a default.
 * Colours are held as alpha, red, green, blue from the high byte down, while their text puts alpha
 * last. The final test sends points and GUIDs through both directions.
 */
#include "framework/core/interned_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Expected texts are what C's printf gives for the same formats (checked with
// Python's % operator, which follows it): 0.1 with "%.18g" is
// 0.100000000000000006, the float 0.1f widened is 0.100000001490116119.
TEST(StringForms, WritesNumbersPointsAndColours) {
    constexpr struct {
        const char16_t* want;
        const char* why;
    } kWant[] = {
        {u"-2147483648", "FromLong of the most negative value"},
        {u"0", "FromLong(0)"},
        {u"0.100000000000000006", "FromDouble(0.1)"},
        {u"1.00000000000000005e+300", "FromDouble(1e300)"},
        {u"-0", "FromDouble(-0.0)"},
        {u"1.5 0.100000001490116119", "FromPoint(1.5, 0.1f)"},
        {u"#ff0080", "opaque colour: seven units"},
        {u"#ff008040", "translucent colour: alpha digits last"},
        {u"{01234567-89ab-cdef-0011223344556677}", "FromGUID (the eight bytes run together)"},
        {u"true", "FromBool(true)"},
        {u"false", "FromBool(false)"},
    };
    const RkGuid guid = {0x01234567, 0x89AB, 0xCDEF, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
    // The entries pair with kWant by index, so a new case goes at the same place in both arrays;
    // the static_assert catches a differing length but not a differing order. Of the colours,
    // 0xFFFF0080 has alpha FF and is written without it, while 0x40FF0080 moves its alpha 40 to
    // the end, giving #ff008040.
    const TRkPtr<CRkString> got[] = {
        CRkString::FromLong(INT32_MIN),
        CRkString::FromLong(0),
        CRkString::FromDouble(0.1),
        CRkString::FromDouble(1e300),
        CRkString::FromDouble(-0.0),
        CRkString::FromPoint(FPoint{1.5f, 0.1f}),
        CRkString::FromColor(0xFFFF0080),
        CRkString::FromColor(0x40FF0080),
        CRkString::FromGUID(guid),
        CRkString::FromBool(true),
        CRkString::FromBool(false),
    };
    static_assert(std::size(kWant) == std::size(got));
    for (size_t i = 0; i < std::size(kWant); ++i) {
        SCOPED_TRACE(kWant[i].why);
        EXPECT_EQ(got[i]->View(), std::u16string_view(kWant[i].want));
    }
    EXPECT_EQ(CRkString::FromBool(true), CRkString::GetTrue());
}

TEST(StringForms, ReadsLongs) {
    // Reading stops at the first unit that doesn't fit, so 12abc gives 12 and 0X, with no digits,
    // gives 0. Hexadecimal fills 32 bits and is then taken as signed, so eight Fs give -1. After
    // eight digits the rest is ignored: 0x123456789 keeps the leading 0x12345678, not the low 32
    // bits.
    constexpr struct {
        const char16_t* text;
        int32_t want;
    } kCases[] = {
        {u"0x1F", 31}, {u"0X", 0}, {u"-12", -12}, {u"12abc", 12}, {u"true", 1}, {u"false", 0},
        {u"abc", 0}, {u"  42", 42}, {u"0xFFFFFFFF", -1}, {u"0x123456789", 0x12345678},
        {u"-2147483648", INT32_MIN},
    };
    for (const auto& c : kCases) {
        // The row number comes from pointer arithmetic, so c has to be a reference into kCases,
        // not a copy.
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        EXPECT_EQ(CRkString::FromText(c.text)->AsLong(), c.want);
    }
}

TEST(StringForms, ReadsBoolsAndDoubles) {
    // Only the exact texts true and 1 read as true: case matters, and 10 shows that a leading 1
    // isn't enough. AsDouble gives 0 for the word true, although AsLong gives 1.
    constexpr struct {
        const char16_t* text;
        bool asBool;
        double asDouble;
    } kCases[] = {
        {u"true", true, 0.0}, {u"1", true, 1.0}, {u"TRUE", false, 0.0}, {u"yes", false, 0.0},
        {u"2", false, 2.0}, {u"10", false, 10.0}, {u"0.25", false, 0.25}, {u"-1.5e3x", false, -1500.0},
        {u"", false, 0.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        TRkPtr<CRkString> text = CRkString::FromText(c.text);
        EXPECT_EQ(text->AsBool(), c.asBool);
        EXPECT_EQ(text->AsDouble(), c.asDouble);
    }
}

TEST(StringForms, ReadsColours) {
    // The length of the text takes part in the choice of form: the trailing blank in the fourth
    // case makes eight units, so alpha is expected, found missing and read as 0. In the 300 1 2 3
    // case, 300 is 0x12C and keeps 0x2C as red, while the last number, 3, becomes alpha, giving
    // 0x032C0102.
    constexpr struct {
        const char16_t* text;
        uint32_t want;
        const char* why;
    } kCases[] = {
        {u"#ff0080", 0xFFFF0080, "six digits with the number sign are opaque"},
        {u"ff0080", 0xFFFF0080, "six digits without it too"},
        {u"#ff008040", 0x40FF0080, "eight digits carry alpha last"},
        {u"#00ff00 ", 0x0000FF00, "past seven units without alpha digits: a missing number is 0"},
        {u"#00ff00", 0xFF00FF00, "seven units: opaque"},
        {u"255 0 128 64", 0x40FF0080, "four decimals: red, green, blue, alpha"},
        {u"255 0 128", 0x00FF0080, "three decimals (seven units or more) give alpha 0"},
        {u"300 1 2 3", 0x032C0102, "each component keeps its low eight bits"},
        {u"", 0xFFFFFFFF, "empty"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CRkString::ToColor(CRkString::FromText(c.text).Get()), c.want);
    }
    // Null reads like an empty text, as opaque white.
    EXPECT_EQ(CRkString::ToColor(nullptr), 0xFFFFFFFFu);
}

TEST(StringForms, RoundTripsPointsAndGuids) {
    // The temporary string lives until the end of the full expression, so the pointer from Get()
    // is valid throughout ToPoint.
    const FPoint point = CRkString::ToPoint(CRkString::FromPoint(FPoint{-3.25f, 1e-7f}).Get());
    EXPECT_EQ(point.x, -3.25f);
    EXPECT_EQ(point.y, 1e-7f);
    const FPoint half = CRkString::ToPoint(CRkString::FromText(u"7.5").Get());
    EXPECT_EQ(half.x, 7.5f);
    EXPECT_EQ(half.y, 0.0f) << "a missing number reads as 0";

    // Several fields have their top bit set, so a sign extension on the way through text would
    // show up.
    const RkGuid guid = {0xDEADBEEF, 0x0102, 0xFFFE, {0x80, 0x7F, 0x00, 0x01, 0xAA, 0x55, 0xC3, 0x3C}};
    const RkGuid back = CRkString::ToGUID(CRkString::FromGUID(guid).Get());
    EXPECT_EQ(std::memcmp(&guid, &back, sizeof guid), 0);

    // Eleven blank-separated numbers: hexadecimal when the text starts 0x.
    const RkGuid hex = CRkString::ToGUID(CRkString::FromText(u"0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 0xa 0x1ff").Get());
    EXPECT_EQ(hex.data1, 1u);
    EXPECT_EQ(hex.data2, 2u);
    EXPECT_EQ(hex.data3, 3u);
    EXPECT_EQ(hex.data4[6], 0x0A);
    EXPECT_EQ(hex.data4[7], 0xFF) << "cut to the field's width";
    // 70000 fits the first field, 65537 is cut to 16 bits and leaves 1, and the numbers that are
    // absent leave their fields 0.
    const RkGuid dec = CRkString::ToGUID(CRkString::FromText(u"70000 65537 3").Get());
    EXPECT_EQ(dec.data1, 70000u);
    EXPECT_EQ(dec.data2, 1u);
    EXPECT_EQ(dec.data3, 3u);
    EXPECT_EQ(dec.data4[0], 0);
}

}  // namespace
