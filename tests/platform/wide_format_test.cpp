#include "platform/wide_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// glibc's printf and scanf in the "C" locale (the test never calls
// setlocale) are the oracle; their narrow output is widened byte by byte to
// compare with the UTF-16 results. Where our 'l' is 32-bit, the glibc format
// drops the 'l' (its long is 64-bit).
namespace {

constexpr size_t kBufferUnits = 2048;

std::u16string Widen(const std::string& text) {
    std::u16string units;
    for (char byte : text)
        units.push_back(char16_t(uint8_t(byte)));
    return units;
}

template <class... Args>
std::string Glibc(const char* format, Args... args) {
    char buffer[kBufferUnits];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, length < 0 ? 0 : size_t(length));
}

template <class... Args>
std::u16string Ours(const char* format, Args... args) {
    const std::u16string wideFormat = Widen(format);
    char16_t buffer[kBufferUnits];
    const size_t length = UWideFormat::Format(buffer, kBufferUnits, wideFormat.c_str(), args...);
    return std::u16string(buffer, length);
}

template <class... Args>
std::string OursNarrow(const char* format, Args... args) {
    char buffer[kBufferUnits];
    const size_t length = UWideFormat::FormatNarrow(buffer, sizeof buffer, format, args...);
    return std::string(buffer, length);
}

struct FormatPair {
    const char* ours;
    const char* glibc;
};

// Checks one format over values in the wide and the narrow printf.
template <class... Args>
void ExpectSameAsGlibc(const FormatPair& format, Args... args) {
    const std::string expected = Glibc(format.glibc, args...);
    EXPECT_EQ(Ours(format.ours, args...), Widen(expected)) << format.ours;
    EXPECT_EQ(OursNarrow(format.ours, args...), expected) << format.ours;
}

constexpr FormatPair kInt32Formats[] = {
    {"%ld", "%d"},        {"%d", "%d"},           {"%i", "%i"},           {"%08lx", "%08x"},
    {"%04lx", "%04x"},    {"%02lx", "%02x"},      {"%lx", "%x"},          {"%lX", "%X"},
    {"%lu", "%u"},        {"%lo", "%o"},          {"%#lo", "%#o"},        {"%#lx", "%#x"},
    {"%#08lX", "%#08X"},  {"%5ld|", "%5d|"},      {"%-5ld|", "%-5d|"},    {"%+ld", "%+d"},
    {"% ld", "% d"},      {"%.3ld", "%.3d"},      {"%.0ld", "%.0d"},      {"%08.3ld", "%08.3d"},
    {"%-08ld|", "%-08d|"}, {"%+05ld", "%+05d"},   {"%hd", "%hd"},         {"%hu", "%hu"},
    {"%hhx", "%hhx"},     {"%#.0lo", "%#.0o"},    {"%.0lx", "%.0x"},      {"%#.5lo", "%#.5o"},
    {"#%02lx%02lx%02lx", "#%02x%02x%02x"},
};
constexpr int32_t kInt32Values[] = {0,      1,       -1,         7,         -42,       255,
                                    65535,  70000,   0x7FFFFFFF, INT32_MIN, 0x12345678, -70000};

TEST(FormatIntegers, MatchGlibcFor32BitLong) {
    for (const FormatPair& format : kInt32Formats) {
        for (int32_t value : kInt32Values) {
            SCOPED_TRACE(value);
            // The colour form takes three arguments; repeating the value keeps one table.
            ExpectSameAsGlibc(format, value, value, value);
        }
    }
}

TEST(FormatIntegers, MatchGlibcFor64BitAndSize) {
    constexpr const char* kFormats[] = {"%lld", "%llx", "%llu", "%20lld|", "%-+22lld|", "%#llo"};
    constexpr int64_t kValues[] = {0, 1, -1, INT64_MIN, INT64_MAX, 1000000000000};
    for (const char* format : kFormats) {
        for (int64_t value : kValues) {
            SCOPED_TRACE(value);
            ExpectSameAsGlibc({format, format}, (long long)value);
        }
    }
    for (size_t value : {size_t(0), size_t(12345), SIZE_MAX}) {
        ExpectSameAsGlibc({"%zu", "%zu"}, value);
        ExpectSameAsGlibc({"%zx", "%zx"}, value);
    }
}

TEST(FormatIntegers, StarWidthAndPrecision) {
    ExpectSameAsGlibc({"%*ld|", "%*d|"}, 5, int32_t(42));
    ExpectSameAsGlibc({"%*ld|", "%*d|"}, -5, int32_t(42));
    ExpectSameAsGlibc({"%.*ld|", "%.*d|"}, -1, int32_t(7));
    ExpectSameAsGlibc({"%.*ld|", "%.*d|"}, 4, int32_t(7));
    ExpectSameAsGlibc({"%.*f", "%.*f"}, 3, 3.14159);
    ExpectSameAsGlibc({"%*.*e|", "%*.*e|"}, 12, 2, 1234.5);
}

constexpr const char* kDoubleFormats[] = {
    "%.18g",  "%g",     "%lg",    "%f",     "%e",      "%E",          "%G",     "%F",
    "%.0f",   "%#.0f",  "%#g",    "%#.3g",  "%.0e",    "%#.0e",       "%10.3f|", "%-10.2e|",
    "%+g",    "% g",    "%010.3f", "%010g", "%.30f",   "%.17e",       "%.0g",   "%#.0g",
    "%.300f", "%-+12.4G|", "%.1g", "%.3g", "%#.18g", "%.18g %.18g",
};
const double kDoubleValues[] = {
    0.0, -0.0, 0.1, 1e300, -1e300, 5e-324, 2.2250738585072014e-308, 2.2250738585072009e-308,
    123456789.0, 1e15, 1e16, 1e17, 1e-5, 1e-4, 9.9999e-5, 0.5, 1.5, 2.5, 0.125, 1e21, DBL_MAX,
    3.141592653589793, 999999.5, 0.00001234, -1234.5678, 100.0,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
};

TEST(FormatDoubles, MatchGlibc) {
    for (const char* format : kDoubleFormats) {
        for (double value : kDoubleValues) {
            SCOPED_TRACE(value);
            // glibc's %#g loses its zeros when rounding carries into a new
            // digit; checked by hand below.
            if (value == 999999.5 && std::strcmp(format, "%#g") == 0)
                continue;
            ExpectSameAsGlibc({format, format}, value, value);
        }
    }
}

TEST(FormatDoubles, AlternateGeneralKeepsZerosAfterCarry) {
    // C: '#' keeps the trailing zeros of %g. Python's "%#g" % 999999.5 agrees.
    EXPECT_EQ(Ours("%#g", 999999.5), u"1.00000e+06");
    EXPECT_EQ(Ours("%#.3g", 99.96), u"100.");
}

TEST(FormatDoubles, PointOfFloatsWidened) {
    constexpr float kPoints[][2] = {{0.1f, -3.4028235e38f}, {1.5f, 0.0f}, {-0.0f, 1e-45f}};
    for (const auto& point : kPoints)
        ExpectSameAsGlibc({"%.18g %.18g", "%.18g %.18g"}, double(point[0]), double(point[1]));
}

TEST(FormatText, StringsAndCharactersMatchGlibc) {
    constexpr FormatPair kFormats[] = {{"%s", "%s"}, {"%5s|", "%5s|"}, {"%-5s|", "%-5s|"},
                                       {"%.2s", "%.2s"}, {"%5.1s|", "%5.1s|"}, {"[%s]", "[%s]"}};
    constexpr const char* kTexts[] = {"", "a", "hello world"};
    for (const FormatPair& format : kFormats) {
        for (const char* text : kTexts) {
            SCOPED_TRACE(text);
            const std::string expected = Glibc(format.glibc, text);
            const std::u16string wideText = Widen(text);
            EXPECT_EQ(Ours(format.ours, wideText.c_str()), Widen(expected)) << format.ours;
            EXPECT_EQ(OursNarrow(format.ours, text), expected) << format.ours;
            // The other width: %hs of bytes in the wide printf, %ls of UTF-16 in the narrow.
            std::string hs = format.ours;
            hs.insert(hs.find('s'), "h");
            EXPECT_EQ(Ours(hs.c_str(), text), Widen(expected)) << hs;
            std::string ls = format.ours;
            ls.insert(ls.find('s'), "l");
            EXPECT_EQ(OursNarrow(ls.c_str(), wideText.c_str()), expected) << ls;
        }
    }
    for (const char* format : {"%c", "%3c|", "%-3c|", "%%%c%%"})
        ExpectSameAsGlibc({format, format}, int('A'));
    // glibc prints "(null)" for a null %s, which is what is compared; GCC
    // warns about the null at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    ExpectSameAsGlibc({"%s|%s", "%s|%s"}, static_cast<const char*>(nullptr),
                      static_cast<const char*>(nullptr));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

TEST(FormatText, UnitsOutsideAsciiByHand) {
    EXPECT_EQ(Ours("<%s>", u"\u65E5\u672C\U0001F600"), u"<\u65E5\u672C\U0001F600>");
    EXPECT_EQ(Ours("%c", int(u'\u3042')), u"\u3042");
    // The "C" locale widens a byte to the same value and narrows only below 0x100.
    EXPECT_EQ(Ours("%hs", "\xE9"), u"\u00E9");
    EXPECT_EQ(OursNarrow("%ls", u"\u00E9\u3042"), "\xE9?");
    EXPECT_EQ(Ours("%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(FormatUnknown, WrittenLiterallyWithoutReadingArguments) {
    // Had an unknown conversion taken an argument, the 5 would go missing.
    constexpr struct {
        const char* format;
        std::u16string_view want;
    } kCases[] = {
        {"%q %ld", u"%q 5"},   {"%*q%ld", u"%*q5"},   {"%5.2y|%ld", u"%5.2y|5"},
        {"%Lf %ld", u"%Lf 5"}, {"%jd %ld", u"%jd 5"}, {"%n %ld", u"%n 5"},
        {"%ld %", u"5 %"},     {"%ld %5", u"5 %5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Ours(c.format, int32_t(5)), c.want);
    }
}

TEST(FormatTruncation, CutAtCapacityAndTerminated) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(UWideFormat::Format(buffer, 5, u"%ld", int32_t(1234567)), 4u);
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"1234\0#", 6));

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(UWideFormat::Format(buffer, 1, u"%s", u"abc"), 0u);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'#');

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(UWideFormat::Format(buffer, 0, u"%s", u"abc"), 0u);
    EXPECT_EQ(buffer[0], u'#');

    // A padded field and a long double are cut the same way.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(UWideFormat::Format(buffer, 4, u"%100.50f", 1.0), 3u);
    EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"   \0#", 5));

    char bytes[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(UWideFormat::FormatNarrow(bytes, 3, "%e", 1.0), 2u);
    EXPECT_EQ(std::string(bytes, 4), std::string("1.\0#", 4));
}

// Scanning: our UTF-16 scan against glibc's sscanf on the same ASCII text.
// Eleven 32-bit slots cover every row; unused ones stay at the sentinel.
constexpr uint32_t kSentinel = 0x5A5A5A5A;

struct ScanRow {
    const char* text;
    const char* ours;
    const char* glibc;
};

constexpr ScanRow kIntegerScans[] = {
    {"12", "%ld", "%d"},
    {"-12", "%ld", "%d"},
    {"  \t\n42", "%ld", "%d"},
    {"12abc", "%ld", "%d"},
    {"abc", "%ld", "%d"},
    {"", "%ld", "%d"},
    {"   ", "%ld", "%d"},
    {"-", "%ld", "%d"},
    {"+7", "%ld", "%d"},
    {"-2147483648", "%ld", "%d"},
    {"2147483648", "%ld", "%d"},
    {"99999999999", "%ld", "%d"},
    {"1F", "%08lx", "%08x"},
    {"123456789", "%08lx", "%08x"},
    {"0x1F", "%lx", "%x"},
    {"0X", "%lx", "%x"},
    {"0xg", "%lx", "%x"},
    {"ffffffff", "%lx", "%x"},
    {"-1", "%lu", "%u"},
    {"777", "%lo", "%o"},
    {"0x10 010 -0x10 9", "%li %li %li %li", "%i %i %i %i"},
    {"ff0080", "%02lx%02lx%02lx", "%02x%02x%02x"},
    {"ff00", "%02lx%02lx%02lx", "%02x%02x%02x"},
    {"1 2 3", "%ld %ld %ld %ld", "%d %d %d %d"},
    {"255 128 0 64", "%ld %ld %ld %ld", "%d %d %d %d"},
    {"1 x 3", "%ld %ld %ld %ld", "%d %d %d %d"},
    {"12345", "%2ld%ld", "%2d%d"},
    {"1 2", "%*ld %ld", "%*d %d"},
    {"x5", "x%ld", "x%d"},
    {"y5", "x%ld", "x%d"},
    {"", "x%ld", "x%d"},
    {"5%", "%ld%%", "%d%%"},
    {"5 %", "%ld%%", "%d%%"},
    {"1,", "%ld,%ld", "%d,%d"},
    {"1", "%ld,%ld", "%d,%d"},
    {"  ", " %ld", " %d"},
    {"7", "", ""},
    {"{01234567-89ab-cdef-0123-456789abcdef}",
     "{%08lx-%04lx-%04lx-%02lx%02lx%02lx%02lx%02lx%02lx%02lx%02lx}",
     "{%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x}"},
    {"{01234567-89AB-CDEF-0123-4567}",
     "{%08lx-%04lx-%04lx-%02lx%02lx%02lx%02lx%02lx%02lx%02lx%02lx}",
     "{%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x}"},
    {"1 2 3 4 5 6 7 8 9 10 11", "%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld",
     "%d %d %d %d %d %d %d %d %d %d %d"},
};

template <class Scanner>
int ScanInto(Scanner scan, uint32_t (&v)[11]) {
    return scan(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]);
}

TEST(ScanIntegers, MatchGlibc) {
    for (const ScanRow& row : kIntegerScans) {
        SCOPED_TRACE(std::string(row.text) + " with " + row.ours);
        uint32_t want[11], got[11];
        std::fill(std::begin(want), std::end(want), kSentinel);
        std::fill(std::begin(got), std::end(got), kSentinel);
        const int wantCount =
            ScanInto([&](auto... p) { return std::sscanf(row.text, row.glibc, p...); }, want);
        const std::u16string text = Widen(row.text), format = Widen(row.ours);
        const int gotCount = ScanInto(
            [&](auto... p) { return UWideFormat::Scan(text.c_str(), format.c_str(), p...); }, got);
        EXPECT_EQ(gotCount, wantCount);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(got[i], want[i]) << "slot " << i;
    }
}

constexpr ScanRow kDoubleScans[] = {
    {"0.1", "%lg", "%lg"},
    {"1e300", "%lg", "%lg"},
    {"-0", "%lg", "%lg"},
    {"4.9406564584124654e-324", "%lg", "%lg"},
    {"2.2250738585072009e-308", "%lf", "%lf"},
    {"1e999", "%lg", "%lg"},
    {"1e-400", "%lg", "%lg"},
    {"inf", "%lg", "%lg"},
    {"-Infinity", "%le", "%le"},
    {"nan", "%lg", "%lg"},
    {"NAN(123)", "%lg", "%lg"},
    {"infx", "%lg", "%lg"},
    {".5", "%lg", "%lg"},
    {"5.", "%lg", "%lg"},
    {".", "%lg", "%lg"},
    {"-.e1", "%lg", "%lg"},
    {"1.5e", "%lg", "%lg"},
    {"1e+", "%lg", "%lg"},
    {"12abc", "%lg", "%lg"},
    {"  3.25  4.5", "%lg %lg", "%lg %lg"},
    {"1.25,2", "%lg,%lg", "%lg,%lg"},
    {"1.2345", "%3lg", "%3lg"},
    {"-1.5e+10x", "%5lg%lg", "%5lg%lg"},
    {"0.1 0.30000000000000004", "%lg %lg", "%lg %lg"},
    {"", "%lg", "%lg"},
    {"x", "%lg", "%lg"},
};

TEST(ScanDoubles, MatchGlibc) {
    for (const ScanRow& row : kDoubleScans) {
        SCOPED_TRACE(std::string(row.text) + " with " + row.ours);
        double want[2] = {-7.0, -7.0}, got[2] = {-7.0, -7.0};
        const int wantCount = std::sscanf(row.text, row.glibc, &want[0], &want[1]);
        const std::u16string text = Widen(row.text), format = Widen(row.ours);
        const int gotCount = UWideFormat::Scan(text.c_str(), format.c_str(), &got[0], &got[1]);
        EXPECT_EQ(gotCount, wantCount);
        for (int i = 0; i < 2; ++i) {
            // glibc drops a NaN payload; NaN-ness is what counts.
            if (std::isnan(want[i]) && std::isnan(got[i]))
                continue;
            // Bit patterns, so -0.0 compares too.
            uint64_t wantBits, gotBits;
            std::memcpy(&wantBits, &want[i], 8);
            std::memcpy(&gotBits, &got[i], 8);
            EXPECT_EQ(gotBits, wantBits) << "slot " << i << ": " << got[i] << " vs " << want[i];
        }
    }
}

// The narrow one-double scan against glibc's sscanf "%lg": the table's
// single-conversion texts, then seeded random spellings (signs, digits runs
// past 17, points, exponents short and far out of range, inf and nan words,
// spaces, cut or trailing junk, bytes past ASCII) at every magnitude.
// Both also agree with the UTF-16 scan. Hexadecimal floats and a "nan("
// left open are where the scanner knowingly differs from glibc; there the
// UTF-16 scan alone is the reference.
void ExpectSameDouble(double got, double want) {
    if (std::isnan(want) && std::isnan(got))
        return;
    uint64_t wantBits, gotBits;
    std::memcpy(&wantBits, &want, 8);
    std::memcpy(&gotBits, &got, 8);
    EXPECT_EQ(gotBits, wantBits) << got << " vs " << want;
}

void ExpectScanDoubleAsGlibc(const std::string& text, bool glibcToo = true) {
    SCOPED_TRACE(text);
    double got = -7.0, wide = -7.0;
    const int gotCount = UWideFormat::ScanDouble(text.c_str(), &got);
    EXPECT_EQ(UWideFormat::Scan(Widen(text).c_str(), u"%lf", &wide), gotCount);
    ExpectSameDouble(got, wide);
    if (!glibcToo)
        return;
    double want = -7.0;
    EXPECT_EQ(gotCount, std::sscanf(text.c_str(), "%lg", &want));
    ExpectSameDouble(got, want);
}

TEST(ScanDoubles, NarrowMatchesGlibc) {
    for (const ScanRow& row : kDoubleScans)
        if (std::strcmp(row.ours, "%lg") == 0)
            ExpectScanDoubleAsGlibc(row.text);
    std::mt19937 random(82);
    const auto pick = [&random](int count) { return int(random() % uint32_t(count)); };
    const auto digits = [&](int count) {
        std::string run;
        for (int i = 0; i < count; ++i)
            run.push_back(char('0' + pick(10)));
        return run;
    };
    constexpr const char* kPieces[] = {" ", "\t", "+", "-", ".", "e", "E", "e-", "e+", "inf", "INFINITY",
                                       "nan", "nan(x_1)", "z", "\xC9", ",", "-+"};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (pick(8) == 0)
            text += pick(2) == 0 ? " " : "\n ";
        if (pick(3) == 0)
            text += pick(2) == 0 ? "-" : "+";
        text += digits(pick(4) == 0 ? 1 + pick(40) : pick(8));
        if (pick(2) == 0)
            text += "." + digits(pick(4) == 0 ? pick(400) : pick(10));
        if (pick(3) == 0)
            text += std::string(pick(2) == 0 ? "e" : "E") + (pick(3) == 0 ? "-" : pick(2) == 0 ? "+" : "") +
                    std::to_string(pick(4) == 0 ? pick(700) : pick(40));
        if (pick(6) == 0)
            text.insert(size_t(pick(int(text.size()) + 1)), kPieces[pick(int(std::size(kPieces)))]);
        ExpectScanDoubleAsGlibc(text);
    }
    ExpectScanDoubleAsGlibc(std::string(300, '1') + "e-10");  // past the small buffers
    for (const char* text : {"0x1p3", "-0X10", "nan(", "nan(12", "1e400", "-1e-400", "\xC9" "1"})
        ExpectScanDoubleAsGlibc(text, false);
}

// The plain decimals the narrow scan converts by one division, at the edges
// of that form: 19 and 20 digits, integers on both sides of 2^53, up to 25
// digits after the point, values no double holds exactly, signs and zeros,
// and what may follow the digits. glibc's sscanf and the UTF-16 scan (which
// converts every form one way) are the references, and glibc's "%n" gives
// where the number ends.
TEST(ScanDoubles, PlainDecimalsMatchGlibc) {
    constexpr const char* kTexts[] = {
        "9007199254740992",      "9007199254740993",     "9007199254740991.5",    "900719925474099.3",
        "1234567890123456789",   "12345678901234567890", "0.1",                   "-0.3",
        "0.0000000000000000000001", "0.00000000000000000000001", "1.2345678901234567890", "-0",
        "+0.",                   ".5",                   "5.",                    "-.75",
        "123.456.7",             "12e",                  "12E5",                  "12.5e-3",
        "3.14159}",              "2.5 ",                 "00000000000000000001",  "0000000000000000001.5",
        "-9007199254740993.",    "4503599627370497.5",   "8.",                    "1.7976931348623157",
    };
    for (const char* text : kTexts)
        ExpectScanDoubleAsGlibc(text);
    std::mt19937 random(53);
    const auto pick = [&random](int count) { return int(random() % uint32_t(count)); };
    for (int i = 0; i < 20000; ++i) {
        std::string text = pick(3) == 0 ? "-" : pick(8) == 0 ? "+" : "";
        const int whole = pick(21), fraction = pick(4) == 0 ? -1 : pick(25);
        for (int d = 0; d < whole; ++d)
            text.push_back(char('0' + (d == 0 && pick(4) == 0 ? 9 : pick(10))));
        if (fraction >= 0) {
            text.push_back('.');
            for (int d = 0; d < fraction; ++d)
                text.push_back(char('0' + pick(10)));
        }
        static constexpr const char* kAfter[] = {"", "", "", "}", " ", "z", ".", "e", "E2", "-"};
        text += kAfter[pick(int(std::size(kAfter)))];
        ExpectScanDoubleAsGlibc(text);

        // Cut at every length: a number is given only when its end lies
        // before the cut, with the value and end glibc gives.
        double full = 0;
        int extent = 0;
        const bool scans = std::sscanf(text.c_str(), "%lg%n", &full, &extent) == 1;
        for (size_t cut = 0; cut <= text.size() + 1; ++cut) {
            double value = -7.0;
            const char* end = UWideFormat::ScanPlainDecimal(text.c_str(), text.c_str() + cut, &value);
            if (end == nullptr) {
                EXPECT_EQ(value, -7.0);
                continue;
            }
            SCOPED_TRACE(text + " cut at " + std::to_string(cut));
            ASSERT_TRUE(scans);
            EXPECT_EQ(end - text.c_str(), extent);
            EXPECT_LT(size_t(end - text.c_str()), cut);
            ExpectSameDouble(value, full);
        }
    }
}

// The fast form is taken where it applies: texts that end in a byte past the
// number give it, with the full text and with a cut right after that byte.
TEST(ScanDoubles, PlainDecimalsAreTakenWhole) {
    constexpr struct {
        const char* text;
        int end;
        double want;
    } kCases[] = {{"12345.25}", 8, 12345.25},     {"-0.5}", 4, -0.5},  {"7 ", 1, 7.0},
                  {"9007199254740992}", 16, 9007199254740992.0}, {"1.5x", 3, 1.5},
                  {"0.000000000000000001}", 20, 1e-18}, {"-.1234567890123456}", 18, -.1234567890123456}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        const char* end = UWideFormat::ScanPlainDecimal(c.text, c.text + c.end + 1, &value);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(value, c.want);
        EXPECT_EQ(UWideFormat::ScanPlainDecimal(c.text, c.text + c.end, &value), nullptr);
    }
    // Forms left to the general scan.
    for (const char* text : {"", "-", ".", "1e5", "12345678901234567890", "9007199254740993", "inf", " 1",
                             "0.0000000000000000000001"}) {
        double value = 0;
        EXPECT_EQ(UWideFormat::ScanPlainDecimal(text, text + std::strlen(text) + 1, &value), nullptr) << text;
    }
}

// The narrow hexadecimal scan against the UTF-16 scan with "%lx" and glibc's
// sscanf "%x" (its unsigned int is our 32-bit 'l'): seeded spellings with
// blanks, signs, 0x prefixes, digit runs past 64 bits, junk and bytes past
// ASCII.
TEST(ScanIntegers, NarrowHexMatchesWideAndGlibc) {
    std::vector<std::string> texts = {"",    " ",     "0",        "0x",      "0X1f",     "-0x",      "+",
                                      "-",   "x1",    "ffffffff", "100000000", "-1a",    "7fffffff", "80000000",
                                      "0xg", "12zz",  " \t\n2a", "\xC9" "1", "ffffffffffffffff", "10000000000000000",
                                      "-ffffffffffffffff", "-10000000000000000"};
    std::mt19937 random(16);
    const auto pick = [&random](int count) { return int(random() % uint32_t(count)); };
    static constexpr char kHex[] = "0123456789abcdefABCDEF";
    static constexpr const char* kPieces[] = {" ", "\t", "\v", "-", "+", "0x", "0X", "x", "g", "\xC9", "}", "0"};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (pick(6) == 0)
            text += kPieces[pick(3)];
        if (pick(4) == 0)
            text += pick(2) ? "-" : "+";
        if (pick(3) == 0)
            text += pick(2) ? "0x" : "0X";
        for (int n = pick(4) == 0 ? pick(24) : pick(10); n > 0; --n)
            text.push_back(kHex[pick(22)]);
        if (pick(5) == 0)
            text.insert(size_t(pick(int(text.size()) + 1)), kPieces[pick(int(std::size(kPieces)))]);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        uint32_t got = kSentinel, wide = kSentinel, want = kSentinel;
        const int count = UWideFormat::ScanHex32(text.c_str(), &got);
        EXPECT_EQ(UWideFormat::Scan(Widen(text).c_str(), u"%lx", &wide), count);
        EXPECT_EQ(std::sscanf(text.c_str(), "%x", &want), count);
        EXPECT_EQ(got, wide);
        EXPECT_EQ(got, want);
    }
}

TEST(ScanDoubles, FloatsWithoutLength) {
    // The last two lie a hair off the float half-way points 1 + 2^-24 and
    // 1 + 3 * 2^-24, closer than a double resolves: rounded once they give
    // 1 + 2^-23 (1.00000012) both times; through a double they would tie to
    // 1 and 1 + 2^-22.
    constexpr const char* kTexts[] = {"0.1 -2.5", "3.4028235e38 1e-45", "1e39 7", "5",
                                      "1.0000000596046447753906250000000001",
                                      "1.0000001788139343261718749999999999"};
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        float want[2] = {-7.0f, -7.0f}, got[2] = {-7.0f, -7.0f};
        const int wantCount = std::sscanf(text, "%g %g", &want[0], &want[1]);
        const std::u16string wide = Widen(text);
        EXPECT_EQ(UWideFormat::Scan(wide.c_str(), u"%g %g", &got[0], &got[1]), wantCount);
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << got[0] << " " << got[1];
    }
}

TEST(ScanDoubles, PrintedFormReadsBackExactly) {
    // The stored text form of a double: "%.18g" out, "%lg" back in.
    for (double value : kDoubleValues) {
        if (std::isnan(value))
            continue;
        SCOPED_TRACE(value);
        char16_t text[64];
        UWideFormat::Format(text, 64, u"%.18g", value);
        double back = 0;
        ASSERT_EQ(UWideFormat::Scan(text, u"%lg", &back), 1);
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
    }
}

TEST(ScanCharacters, MatchGlibc) {
    constexpr ScanRow kRows[] = {
        {" x", "%c", "%c"}, {"abc", "%3c", "%3c"}, {"ab", "%3c", "%3c"},
        {"", "%c", "%c"},   {"5 z", "%*ld %c", "%*d %c"},
    };
    for (const ScanRow& row : kRows) {
        SCOPED_TRACE(row.text);
        char want[4] = {'#', '#', '#', '#'};
        char16_t got[4] = {u'#', u'#', u'#', u'#'};
        const int wantCount = std::sscanf(row.text, row.glibc, want);
        const std::u16string text = Widen(row.text), format = Widen(row.ours);
        EXPECT_EQ(UWideFormat::Scan(text.c_str(), format.c_str(), got), wantCount);
        if (wantCount > 0) {
            EXPECT_EQ(std::u16string(got, 3), Widen(std::string(want, 3)));
        }
    }
}

TEST(ScanUnits, OutsideAsciiAndUnknownConversions) {
    int32_t value = 0;
    // A unit past ASCII ends a number and never matches a digit or a space.
    EXPECT_EQ(UWideFormat::Scan(u"12\u3042", u"%ld", &value), 1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(UWideFormat::Scan(u"\u00A07", u"%ld", &value), 0);
    EXPECT_EQ(UWideFormat::Scan(u"\uFF11", u"%ld", &value), 0);
    // An unknown conversion stops the scan before it takes a pointer.
    value = 3;
    EXPECT_EQ(UWideFormat::Scan(u"1 2", u"%q%ld", &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(UWideFormat::Scan(u"1", u"%ld%Lf", &value), 1);
    EXPECT_EQ(value, 1);
    int16_t shortValue = 0;
    EXPECT_EQ(UWideFormat::Scan(u"70000", u"%hd", &shortValue), 1);
    EXPECT_EQ(shortValue, int16_t(70000 - 65536));
    int64_t longLong = 0;
    EXPECT_EQ(UWideFormat::Scan(u"-9223372036854775808", u"%lld", &longLong), 1);
    EXPECT_EQ(longLong, INT64_MIN);
    EXPECT_EQ(UWideFormat::Scan(nullptr, u"%ld", &value), -1);
}

}  // namespace
