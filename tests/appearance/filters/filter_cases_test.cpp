// The blur filters and the filter framework against the cases of an
// independent model of them (data/filter_cases.txt): every pixel, or the
// model's checksum of them, of every result; progress and cancellation;
// and the parameter tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/filters/blur_filters.h"
#include "appearance/filters/blur_model.h"
#include "appearance/filters/convolution.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_test_support.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::CRecordingProgress;
using UFilterTest::MakeImage;
using UFilterTest::ReadBack;

// One block of the data file, from its case line to the next one. The defaults stand for lines
// that are not there: no rect line means a null rectangle is passed, and no cancelat line leaves
// 0.
struct Case {
    std::string name, run, error;
    std::vector<std::pair<std::string, std::string>> params;
    bool nullParams = false, hasRect = false, hasOutRect = false, hasProgress = false, ignore = false;
    int ran = -1;
    FRect rect{}, outRect{};
    Picture source, want;
    // Chooses how the result is checked: against wantSum if true, otherwise pixel by pixel against
    // want.
    bool wantBySum = false;
    uint32_t wantSum = 0;
    IRect maskBounds{};
    std::vector<uint8_t> maskValues;
    int32_t convSize = 0, divisor = 0, offset = 0;
    bool withAlpha = false;
    std::vector<int32_t> kernel;
    int32_t cancelAt = 0, progressMax = 0, polls = 0, updates = 0;
    std::vector<int32_t> positions;
};

// Whole lines, keyword included, sorted by keyword. Each table test splits its own lines, which is
// why it first reads a word it does not use.
struct Tables {
    std::vector<std::string> amounts, radii, interpolations, equalities;
};

// The model's random image: minstd_rand(seed), per pixel a, r, g, b each
// next() % 256; then a % 4 == 0 gives 0 and a % 4 == 1 gives 255.
Picture ModelRandomImage(int32_t w, int32_t h, uint32_t seed) {
    // The standard fixes the sequence of this generator, so the same seed gives the same numbers
    // with every library. A distribution class would not promise that, hence the plain remainder.
    std::minstd_rand random(seed);
    Picture picture{{0, 0, w, h}, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (uint32_t& pixel : picture.pixels) {
        // The draws must stay in the order a, r, g, b, since each one advances the generator.
        // Alpha is adjusted afterwards without a further draw.
        uint32_t a = random() % 256;
        const uint32_t r = random() % 256, g = random() % 256, b = random() % 256;
        // Makes fully transparent and fully opaque pixels frequent: 4 becomes 0, 5 becomes 255,
        // and 6 and 7 stay. The colour is kept even where alpha becomes 0.
        a = a % 4 == 0 ? 0 : a % 4 == 1 ? 255 : a;
        pixel = a << 24 | r << 16 | g << 8 | b;
    }
    return picture;
}

// Each pixel is weighted by its position, counted from 1, so that swapped pixels are noticed: {5,
// 7} gives 5 + 14 = 19, {7, 5} gives 17. The sum wraps at 32 bits by design of unsigned
// arithmetic. The bounds do not enter into it.
uint32_t Checksum(const Picture& picture) {
    uint32_t sum = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        sum += picture.pixels[i] * uint32_t(i + 1);
    return sum;
}

FRect ReadRect(std::istream& in) {
    double l, t, r, b;
    in >> l >> t >> r >> b;
    return {float(l), float(t), float(r), float(b)};
}

// Reads left, top, width and height, then one hexadecimal word per pixel. 2 3 4 5 gives the bounds
// {2, 3, 6, 8} and expects 20 words. With too few, stoul gets an empty word and throws, so a short
// line cannot pass as a picture.
Picture ReadPicture(std::istream& in) {
    int32_t left, top, w, h;
    in >> left >> top >> w >> h;
    Picture picture{{left, top, left + w, top + h}, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (uint32_t& pixel : picture.pixels) {
        std::string word;
        in >> word;
        pixel = uint32_t(std::stoul(word, nullptr, 16));
    }
    return picture;
}

// Returns nothing because the ASSERT macros leave the function with a plain return. A fatal
// failure here, called from SetUp, also keeps the test body from running.
void ReadCases(std::vector<Case>& cases, Tables& tables) {
    std::ifstream file(LARKSPIRE_APPEARANCE_DATA "/filter_cases.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        // A comment line needs a blank after its sign; without one the first word is longer and
        // counts as an unknown keyword.
        if (word.empty() || word == "#")
            continue;
        if (word == "amount") {
            tables.amounts.push_back(line);
            continue;
        }
        if (word == "radius") {
            tables.radii.push_back(line);
            continue;
        }
        if (word == "interp") {
            tables.interpolations.push_back(line);
            continue;
        }
        if (word == "equal") {
            tables.equalities.push_back(line);
            continue;
        }
        if (word == "case") {
            cases.emplace_back();
            // Takes the rest of the line after "case ", so a name may contain blanks.
            cases.back().name = line.substr(5);
            continue;
        }
        // Every keyword from here on fills in the latest case, so a case line has to come first.
        ASSERT_FALSE(cases.empty()) << line;
        Case& c = cases.back();
        if (word == "run") {
            in >> c.run;
        } else if (word == "params") {
            // This line asks for a null dictionary, which is different from an empty one.
            // MakeParams then ignores any param lines of the case.
            c.nullParams = true;
        } else if (word == "param") {
            std::string key;
            size_t length = 0;
            in >> key >> length;
            // Drops the single blank after the length. The text is then read by count, not by
            // word, so it may be empty or begin and end with blanks, which matters when testing
            // how text is turned into a number.
            in.get();
            std::string text(length, ' ');
            in.read(text.data(), std::streamsize(length));
            c.params.emplace_back(key, text);
        } else if (word == "rect") {
            const std::string rest = line.substr(5);
            // "none" and a missing line both end up as a null rectangle.
            c.hasRect = rest != "none";
            if (c.hasRect)
                c.rect = ReadRect(in);
        } else if (word == "outrect") {
            c.hasOutRect = true;
            c.outRect = ReadRect(in);
        } else if (word == "source") {
            c.source = ReadPicture(in);
        } else if (word == "random") {
            int32_t w, h;
            uint32_t seed;
            in >> w >> h >> seed;
            c.source = ModelRandomImage(w, h, seed);
        } else if (word == "sourcesum") {
            // The model's own random image, to check ours is the same.
            int32_t left, top, w, h;
            std::string sum;
            in >> left >> top >> w >> h >> sum;
            // Sums the source as read so far, so this line must follow the random line it checks.
            // A mismatch here means that the inputs differ, not the filter.
            EXPECT_EQ(Checksum(c.source), uint32_t(std::stoul(sum, nullptr, 16))) << c.name;
        } else if (word == "want") {
            c.want = ReadPicture(in);
        } else if (word == "wantsum") {
            int32_t left, top, w, h;
            std::string sum;
            in >> left >> top >> w >> h >> sum;
            c.wantBySum = true;
            c.wantSum = uint32_t(std::stoul(sum, nullptr, 16));
        } else if (word == "conv") {
            int alpha = 0;
            in >> c.convSize >> c.divisor >> c.offset >> alpha;
            c.withAlpha = alpha != 0;
            int32_t k;
            // The weights run to the end of the line, where the read fails and ends the loop.
            while (in >> k)
                c.kernel.push_back(k);
        } else if (word == "mask") {
            int32_t left, top, w, h;
            in >> left >> top >> w >> h;
            c.maskBounds = {left, top, left + w, top + h};
            // Read as int because a stream would read a uint8_t as a single character: "128" would
            // give the code of "1".
            int value;
            while (in >> value)
                c.maskValues.push_back(uint8_t(value));
        } else if (word == "ignore") {
            int flag;
            in >> flag;
            c.ignore = flag != 0;
        } else if (word == "ran") {
            in >> c.ran;
        } else if (word == "error") {
            in >> c.error;
        } else if (word == "cancelat") {
            in >> c.cancelAt;
        } else if (word == "progress") {
            c.hasProgress = true;
            in >> c.progressMax >> c.polls >> c.updates;
            // The positions fill the rest of the line. At least one is needed, since the test
            // later takes the last one.
            int32_t p;
            while (in >> p)
                c.positions.push_back(p);
        } else if (word != "end") {
            FAIL() << "unexpected line " << line;
        }
    }
}

// Values are stored as text, as the file gives them, so the filter has to convert them when it
// reads them. Each byte is widened to one UTF-16 unit, which is right for plain ASCII.
TRkPtr<CRkDict> MakeParams(const Case& c) {
    if (c.nullParams)
        return nullptr;
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& [key, text] : c.params)
        dict->SetValueByName(std::u16string(key.begin(), key.end()),
                             CRkString::FromText(std::u16string(text.begin(), text.end())));
    return dict;
}

// Without mask values there is no mask, which RunThroughMask gets as null. Otherwise the values
// are set one pixel at a time, row by row, over a background of 0. With width 5 and a corner at
// (10, 20), value 7 goes to (12, 21).
TRkPtr<CDbMask> MakeMask(const Case& c) {
    if (c.maskValues.empty())
        return nullptr;
    TRkPtr<CDbMask> mask = CDbMask::Create(c.maskBounds, 0);
    const int32_t w = c.maskBounds.right - c.maskBounds.left;
    for (size_t i = 0; i < c.maskValues.size(); ++i) {
        const int32_t x = c.maskBounds.left + int32_t(i % size_t(w)), y = c.maskBounds.top + int32_t(i / size_t(w));
        mask->FillRect({x, y, x + 1, y + 1}, c.maskValues[i]);
    }
    return mask;
}

// Several names share one function because they differ in how RunCase calls it, not in what is
// computed. Convolve is handled before this lookup; another name that is not listed gives null, so
// a new kind of case has to be added here.
RkFilterRunFn RunFunction(const std::string& name) {
    if (name == "SimpleBlur")
        return &UBlurFilters::SimpleBlur;
    if (name == "Blur" || name == "RunMaskedBlur" || name == "ApplyCBlurFilter")
        return &CBlurFilter::Run;
    if (name == "BlurMore" || name == "ApplyCBlurMoreFilter")
        return &CBlurMoreFilter::Run;
    if (name == "Gaussian" || name == "ApplyCGaussianBlurFilter")
        return &CGaussianBlurFilter::Run;
    return nullptr;
}

// Runs the case; the target is a copy of the source, as every filter gets.
TRkPtr<CDbImage> RunCase(const Case& c, CRecordingProgress* progress, FRect* outRect) {
    const TRkPtr<CDbImage> source = MakeImage(c.source);
    TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, progress);
    const TRkPtr<CRkDict> params = MakeParams(c);
    // A null pointer is passed on as such, since some cases test what a filter does without a
    // rectangle.
    const FRect* rect = c.hasRect ? &c.rect : nullptr;
    if (c.run == "Convolve") {
        UConvolution::Run(run.Get(), *source, *target, rect, c.convSize, c.kernel.data(), c.divisor, c.offset,
                          c.withAlpha);
    } else if (c.run.rfind("Apply", 0) == 0) {
        // The Apply of the filter named, with the flag; the mask is the one
        // the document's target would give.
        const TRkPtr<CDbMask> mask = MakeMask(c);
        // Stands in for the dictionary a filter object would bring along: a new Gaussian filter's
        // own parameters, and null for the two others. The case's param lines have no effect on
        // this path.
        const TRkPtr<CRkDict> own = c.run == "ApplyCGaussianBlurFilter" ? CGaussianBlurFilter::Create()->GetParams()
                                                                         : nullptr;
        CRkPixelFilter::RunThroughMask(run.Get(), *source, *target, c.ignore ? nullptr : mask.Get(), own.Get(),
                                       nullptr, outRect, RunFunction(c.run));
    } else if (c.run == "RunMaskedBlur") {
        CRkPixelFilter::RunMasked(run.Get(), *source, *target, nullptr, nullptr, rect, outRect, false,
                                  RunFunction(c.run));
    } else {
        // The direct call has no way to report a rectangle, so outRect keeps the value the caller
        // gave it.
        RunFunction(c.run)(run.Get(), *source, *target, params.Get(), rect);
    }
    return target;
}

void ExpectRect(const FRect& got, const FRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// SetUp runs before every test, so each one reads the data file again and starts with its own
// cases, tables and preferences.
class FilterCases : public ::testing::Test {
protected:
    // The mix through a mask blends, which needs the tables start-up
    // builds; the model trims at the shipped "PixelTrimThreshold" of 1.
    void SetUp() override {
        UCompositing::InitTables();
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        // The cast is needed because the key is a const string while the dictionary takes a
        // pointer to a non-const object.
        prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefPixelTrimThreshold))), 1);
        UPrefs::SetLivePrefs(prefs);
        ReadCases(m_cases, m_tables);
    }
    // The live preferences are global to the program, so they are removed again and later tests do
    // not see them.
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
    std::vector<Case> m_cases;
    Tables m_tables;
};

TEST_F(FilterCases, EveryImageCase) {
    // Guards against a data file that was cut short, with which the loop would simply check fewer
    // cases and pass.
    ASSERT_GE(m_cases.size(), 90u);
    for (const Case& c : m_cases) {
        SCOPED_TRACE(c.name);
        CRecordingProgress progress(c.cancelAt);
        FRect outRect{};
        if (!c.error.empty()) {
            const TRkPtr<CDbImage> source = MakeImage(c.source);
            // Stays false both when nothing is thrown and when the other of the two types is
            // thrown. An exception of a third type leaves the test and is reported as a failure.
            bool thrown = false;
            try {
                RunCase(c, &progress, &outRect);
            } catch (const EUserCanceled&) {
                thrown = c.error == "EUserCanceled";
            } catch (const EBadParam&) {
                thrown = c.error == "EBadParam";
            }
            EXPECT_TRUE(thrown) << "expected " << c.error;
        } else {
            const TRkPtr<CDbImage> target = RunCase(c, &progress, &outRect);
            const Picture got = ReadBack(*target);
            if (c.wantBySum)
                EXPECT_EQ(Checksum(got), c.wantSum);
            else
                UFilterTest::ExpectPixels(got, c.want);
        }
        // RunCase does not hand outRect to a direct Gaussian run, so it would still be all zeros
        // here.
        if (c.hasOutRect && c.run != "Gaussian")
            ExpectRect(outRect, c.outRect);
        // Also reached after an expected exception, so a cancelled case can check how far the
        // progress got. Only the last position is compared.
        if (c.hasProgress) {
            EXPECT_EQ(progress.GetMaximum(), c.progressMax);
            EXPECT_EQ(progress.polls, c.polls);
            EXPECT_EQ(progress.updates, c.updates);
            EXPECT_EQ(progress.GetPosition(), c.positions.back());
        }
    }
}

// A token of the tables: T:text (stored as text), A (key absent), N (no
// dictionary).
TRkPtr<CRkDict> TokenDict(const std::string& token) {
    if (token == "N")
        return nullptr;
    TRkPtr<CRkDict> dict = CRkDict::Create();
    if (token.rfind("T:", 0) == 0) {
        const std::string text = token.substr(2);
        dict->SetValue(FilterKeyObject(kKeyGaussianBlurRadius),
                       CRkString::FromText(std::u16string(text.begin(), text.end())));
        dict->SetValue(FilterKeyObject(kKeySimpleBlurAmount),
                       CRkString::FromText(std::u16string(text.begin(), text.end())));
    }
    return dict;
}

// The table gives the centre weight and the divisor that each amount should lead to; the eight
// neighbours weigh 1. Comparing pixels with that kernel checks how the text is read without access
// to the kernel itself.
TEST_F(FilterCases, AmountTable) {
    ASSERT_FALSE(m_tables.amounts.empty());
    std::mt19937 random(61);
    const Picture picture = UBlurModel::RandomPicture({0, 0, 9, 7}, random);
    for (const std::string& line : m_tables.amounts) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string word, token;
        int32_t centre, divisor;
        in >> word >> token >> centre >> divisor;
        const TRkPtr<CDbImage> source = MakeImage(picture);
        const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
        const FRect all = {0, 0, 9, 7};
        UBlurFilters::SimpleBlur(nullptr, *source, *target, TokenDict(token).Get(), &all);
        UFilterTest::ExpectPixels(ReadBack(*target),
                                  UBlurModel::Convolve(picture, {0, 0, 9, 7}, {1, 1, 1, 1, centre, 1, 1, 1, 1}, 3,
                                                       divisor, 0, true));
    }
}

TEST_F(FilterCases, RadiusTable) {
    ASSERT_FALSE(m_tables.radii.empty());
    for (const std::string& line : m_tables.radii) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string word, token;
        double want;
        int32_t grow;
        in >> word >> token >> want >> grow;
        const TRkPtr<CRkDict> dict = TokenDict(token);
        EXPECT_EQ(CGaussianBlurFilter::GetRadius(dict.Get()), want);
        TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
        filter->SetParams(dict);
        IRect rect = {0, 0, 10, 10};
        // The same object is passed as input and output, so the filter has to cope with writing
        // over the rectangle it reads. A growth of 3 must give {-3, -3, 13, 13}.
        filter->GetAffectedRect(nullptr, rect, rect);
        EXPECT_TRUE(rect.left == -grow && rect.top == -grow && rect.right == 10 + grow && rect.bottom == 10 + grow);
    }
}

TEST_F(FilterCases, InterpolationTable) {
    ASSERT_FALSE(m_tables.interpolations.empty());
    for (const std::string& line : m_tables.interpolations) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string word, own, other, t, want;
        in >> word >> own >> other >> t >> want;
        TRkPtr<CGaussianBlurFilter> filter = CGaussianBlurFilter::Create();
        filter->SetParams(TokenDict(own));
        TRkPtr<CRkDict> otherDict = TokenDict(other);
        // The mark is set on the other dictionary alone. Finding it in the result shows that the
        // result takes over the other dictionary's keys, not just the radius.
        if (otherDict)
            otherDict->SetLongByName(u"extra", 1);
        const TRkPtr<CRkDict> result = filter->InterpolateParams(otherDict.Get(), std::strtod(t.c_str(), nullptr));
        // The value is read as text because it may be "N", for no result, as well as a number.
        if (want == "N") {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        // Exact comparison: the expected text is parsed to the nearest double, and the filter must
        // give precisely that one.
        EXPECT_EQ(result->GetDouble(FilterKey(kKeyGaussianBlurRadius)), std::strtod(want.c_str(), nullptr));
        EXPECT_EQ(result->GetLongByName(u"extra"), 1);
    }
}

// Each pair carries two answers, because the two filters judge the same dictionaries by their own
// rules.
TEST_F(FilterCases, EqualityTable) {
    ASSERT_FALSE(m_tables.equalities.empty());
    const TRkPtr<CGaussianBlurFilter> gaussian = CGaussianBlurFilter::Create();
    const TRkPtr<CBlurFilter> blur = CBlurFilter::Create();
    for (const std::string& line : m_tables.equalities) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string word, a, b;
        int gaussianEqual, blurEqual;
        in >> word >> a >> b >> gaussianEqual >> blurEqual;
        const TRkPtr<CRkDict> da = TokenDict(a), db = TokenDict(b);
        EXPECT_EQ(gaussian->ParamsEqual(da.Get(), db.Get()), gaussianEqual != 0);
        EXPECT_EQ(blur->ParamsEqual(da.Get(), db.Get()), blurEqual != 0);
    }
}

}  // namespace
