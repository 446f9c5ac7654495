// The adjustment tables and the curves, levels, hue and saturation, create
// alpha and auto levels filters against the cases of an independent model
// of them (data/tonal_filter_cases.txt): whole table rows, whole images
// through each run function, the colour model's steps and the histograms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appearance/case_file.h"
#include "appearance/filters/adjust_table.h"
#include "appearance/filters/auto_levels_filter.h"
#include "appearance/filters/colour_filters.h"
#include "appearance/filters/curves_filter.h"
#include "appearance/filters/filter_test_support.h"
#include "appearance/filters/levels_filter.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"
#include "framework/geometry/value_holders.h"
#include "raster/rect_utils.h"

namespace {

using UBlurModel::Picture;
using UFilterTest::RunFilter;

// The path is joined from a data directory macro supplied by the build, so the tests find the file
// whatever directory they are started from.
const std::string kCasePath = std::string(LARKSPIRE_APPEARANCE_DATA) + "/tonal_filter_cases.txt";

// Base 0 lets the prefix choose the number base: "0x10" gives 16, while a plain "10" gives 10.
// Text that doesn't start with a number throws rather than reading as zero.
uint32_t Hex(const std::string& text) { return uint32_t(std::stoul(text, nullptr, 0)); }

// Reads to the end of the stream, so the caller can't take anything more from it. Runs of spaces
// collapse, which is why values containing spaces have to be cut from the whole line instead.
std::vector<std::string> Words(std::istringstream& in) {
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A point list from "n (P x y | X)..." starting at words[at]; at moves past
// it. X entries are strings, which are objects but not points.
TRkPtr<IVector> PointList(const std::vector<std::string>& words, size_t& at) {
    // at() makes a line that is too short throw instead of reading past its end. For "2 P 0 0 X",
    // starting at word 0, the count takes one word, the point three and the X one, leaving at on
    // 5.
    const int32_t count = std::stoi(words.at(at++));
    TRkPtr<IVector> list = CVector::Create(0, 4);
    for (int32_t i = 0; i < count; ++i) {
        if (words.at(at++) == "X") {
            list->Append(CRkString::FromText(u"not a point"));
            continue;
        }
        // strtof returns a value for out-of-range numbers where std::stof would throw, so extreme
        // coordinates can still be handed to the curve code.
        const float x = std::strtof(words.at(at).c_str(), nullptr);
        const float y = std::strtof(words.at(at + 1).c_str(), nullptr);
        at += 2;
        list->Append(CRkPointHolder::Create({x, y}));
    }
    return list;
}

// Takes every word from the given index on, so the numbers must be the last thing on a line. An
// index at or past the end gives an empty row.
std::vector<int32_t> Row(const std::vector<std::string>& words, size_t from) {
    std::vector<int32_t> row;
    for (size_t i = from; i < words.size(); ++i)
        row.push_back(std::stoi(words[i]));
    return row;
}

// Widens the 256 bytes to integers, so that they compare directly with a row from the file and a
// mismatch prints numbers rather than characters.
std::vector<int32_t> TableRow(const CAdjustTable& table, int32_t channel) {
    const uint8_t* row = table.GetRow(channel);
    return std::vector<int32_t>(row, row + 256);
}

// The code an operation throws, 0 when it returns.
template <class Fn>
uint32_t CodeOf(Fn&& fn) {
    // Only EZelErr is turned into a code. Any other exception passes through and fails the test,
    // so it can't be mistaken for an expected error.
    try {
        fn();
    } catch (const EZelErr& error) {
        return uint32_t(error.GetCode());
    }
    return 0;
}

// One block of the case file, from its "case" line to its "end" line. An empty error means the run
// must succeed and produce want; otherwise error holds the expected code and want isn't looked at.
// The parameters start as an empty dictionary, so a block without any still passes a real object
// to the filter.
struct RunCase {
    std::string why, filter, error;
    TRkPtr<CRkDict> params = CRkDict::Create();
    Picture image, want;
    std::vector<int32_t> autoLevels;
};

// Single-line cases stay as split words, and each test decodes its own layout. Only the runs,
// which span several lines, and the list of greys are decoded while loading.
struct Cases {
    std::vector<std::vector<std::string>> levelRows, curveRows, alphas, hls, hueSteps, histPoints, histProcess;
    std::vector<int32_t> greysMinusOne;
    std::vector<RunCase> runs;
};

// Expects the width, the height and then the pixel values. The picture's top left corner is at the
// origin.
Picture PictureOf(const std::vector<std::string>& words) {
    const int32_t w = std::stoi(words.at(0)), h = std::stoi(words.at(1));
    Picture picture{{0, 0, w, h}, {}};
    for (size_t i = 2; i < words.size(); ++i)
        picture.pixels.push_back(Hex(words[i]));
    return picture;
}

const Cases& LoadCases() {
    // The file is parsed on the first call only, and later tests share the same constant result.
    static const Cases cases = [] {
        Cases loaded;
        RunCase* current = nullptr;
        // The callback returns true for a line it has used and false for an unknown word, or for a
        // block line outside a block.
        ReadCaseLines(kCasePath, [&](const std::string& word, std::istringstream& rest, const std::string& line) {
            if (word == "case") {
                loaded.runs.emplace_back();
                // Adding a run can move the earlier ones in memory, so the pointer is taken again
                // after each addition and is never kept across one.
                current = &loaded.runs.back();
                // Skips the five characters of "case " and keeps the rest as written, spaces
                // included.
                current->why = line.substr(5);
                return true;
            }
            // The order of the branches below matters. Words that may stand outside a block come
            // first, then the null check, and everything after it uses current freely. The
            // "autolevels" branch goes to the last run instead, so it also works after "end". The
            // "text" branch returns to the whole line because splitting would lose the spacing
            // inside its value.
            std::vector<std::string> words = Words(rest);
            if (word == "levelrow")
                loaded.levelRows.push_back(words);
            else if (word == "curverow")
                loaded.curveRows.push_back(words);
            else if (word == "alpha")
                loaded.alphas.push_back(words);
            else if (word == "hls")
                loaded.hls.push_back(words);
            else if (word == "huestep")
                loaded.hueSteps.push_back(words);
            else if (word == "histpoints")
                loaded.histPoints.push_back(words);
            else if (word == "histprocess")
                loaded.histProcess.push_back(words);
            else if (word == "greyminusone")
                loaded.greysMinusOne = Row(words, 0);
            else if (word == "autolevels" && !loaded.runs.empty())
                loaded.runs.back().autoLevels = Row(words, 0);
            else if (current == nullptr)
                return false;
            else if (word == "run")
                current->filter = words.at(0);
            else if (word == "text")
                current->params->SetValueByName(std::u16string(words.at(0).begin(), words.at(0).end()),
                                                CRkString::FromNarrow(line.substr(line.find(words.at(0)) +
                                                                                  words.at(0).size() + 1)
                                                                          .c_str()));
            else if (word == "list") {
                // Word 0 is the parameter's name, so the point list begins at word 1. The name is
                // widened character by character, which suits plain ASCII keys.
                size_t at = 1;
                current->params->SetValueByName(std::u16string(words.at(0).begin(), words.at(0).end()),
                                                PointList(words, at));
            } else if (word == "image")
                current->image = PictureOf(words);
            else if (word == "want") {
                // Starts from the image to get its bounds and size, so the "image" line must come
                // before "want". Words replace pixels from the front: a short list leaves the
                // remaining pixels expected unchanged, and one that is too long throws.
                current->want = current->image;
                for (size_t i = 0; i < words.size(); ++i)
                    current->want.pixels.at(i) = Hex(words[i]);
            } else if (word == "error")
                current->error = words.at(0);
            else if (word == "end")
                current = nullptr;
            else
                return false;
            return true;
        });
        return loaded;
    }();
    return cases;
}

TEST(TonalModelCases, LevelRows) {
    const Cases& cases = LoadCases();
    // Without a minimum count, an empty or truncated file would let the loop pass having checked
    // nothing.
    ASSERT_GE(cases.levelRows.size(), 30u);
    for (const auto& words : cases.levelRows) {
        SCOPED_TRACE(testing::Message() << "levels " << words[0] << " " << words[1] << " " << words[2] << " "
                                        << words[3] << " gamma " << words[4]);
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        const double gamma = std::strtod(words[4].c_str(), nullptr);
        if (std::isnan(gamma))
            continue;  // decided differently here: NaN reads as 0.1; see TonalDecisions
        // Words 0 to 3 are the levels, word 4 is gamma, and the expected row starts at word 6.
        // Only red is set, so green must still match a fresh table.
        table->SetLevels(CAdjustTable::kRed, uint8_t(std::stoi(words[0])), uint8_t(std::stoi(words[1])),
                         uint8_t(std::stoi(words[2])), uint8_t(std::stoi(words[3])), gamma);
        EXPECT_EQ(TableRow(*table, CAdjustTable::kRed), Row(words, 6));
        EXPECT_EQ(TableRow(*table, CAdjustTable::kGreen), TableRow(*CAdjustTable::Create(), CAdjustTable::kGreen));
    }
}

TEST(TonalModelCases, CurveRows) {
    const Cases& cases = LoadCases();
    ASSERT_GE(cases.curveRows.size(), 40u);
    for (const auto& words : cases.curveRows) {
        size_t at = 1;
        const TRkPtr<IVector> list = PointList(words, at);
        // PointList must stop exactly on the separator; otherwise the points were misread and the
        // row after it would be compared from the wrong place.
        ASSERT_EQ(words.at(at), ":");
        std::ostringstream name;
        for (size_t i = 1; i < at; ++i)
            name << words[i] << ' ';
        SCOPED_TRACE(name.str());
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        const uint32_t code = CodeOf([&] { table->SetCurve(CAdjustTable::kBlue, *list); });
        // Word 0 is "-" for a curve that must be accepted, or else the code it must throw. The
        // check of the untouched row relies on blue and channel 0 being equal in a fresh table.
        if (words[0] != "-") {
            EXPECT_EQ(code, Hex(words[0]));
            EXPECT_EQ(TableRow(*table, CAdjustTable::kBlue), TableRow(*CAdjustTable::Create(), 0))
                << "a failed curve changes nothing";
            continue;
        }
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(TableRow(*table, CAdjustTable::kBlue), Row(words, at + 1));
    }
}

// Gives null for an unknown name, which FilterRuns asserts against, so a misspelt or absent "run"
// line is reported instead of being called.
RkFilterRunFn RunFunctionOf(const std::string& filter) {
    if (filter == "curves")
        return &CCurvesFilter::Run;
    if (filter == "levels")
        return &CLevelsFilter::Run;
    if (filter == "hue")
        return &CHueFilter::Run;
    if (filter == "create_alpha")
        return &CCreateAlphaFilter::Run;
    if (filter == "auto_levels")
        return &CAutoLevelsFilter::Run;
    return nullptr;
}

TEST(TonalModelCases, FilterRuns) {
    const Cases& cases = LoadCases();
    ASSERT_GE(cases.runs.size(), 50u);
    for (const RunCase& c : cases.runs) {
        SCOPED_TRACE(c.filter + ": " + c.why);
        const RkFilterRunFn fn = RunFunctionOf(c.filter);
        ASSERT_NE(fn, nullptr);
        if (!c.error.empty()) {
            Picture got;
            // If the filter returns normally, CodeOf gives 0 and the comparison with the expected
            // code fails.
            EXPECT_EQ(CodeOf([&] { got = RunFilter(fn, c.image, c.params.Get(), c.image.bounds); }), Hex(c.error));
            continue;
        }
        UFilterTest::ExpectPixels(RunFilter(fn, c.image, c.params.Get(), c.image.bounds), c.want);
        if (c.filter != "auto_levels")
            continue;
        // The levels it found, in the key order of the levels filter.
        const TRkPtr<CDbImage> source = UFilterTest::MakeImage(c.image);
        // The run above shows only the finished pixels. Computing the levels separately into an
        // empty dictionary checks the numbers themselves, so a wrong level shows even where the
        // pixels happen to agree.
        const TRkPtr<CRkDict> levels = CRkDict::Create();
        const FRect all = URect::ToFloat(c.image.bounds);
        CAutoLevelsFilter::ComputeLevels(nullptr, *source, *levels, &all);
        // Must hold before the loop indexes the vector. It also catches an auto levels case that
        // has no "autolevels" line.
        ASSERT_EQ(c.autoLevels.size(), size_t(kLevelsKeyCount));
        // Relies on the level keys being consecutive, starting at kKeySourceLowRgb, in the same
        // order as the numbers in the file.
        for (int32_t key = 0; key < kLevelsKeyCount; ++key)
            EXPECT_EQ(levels->GetDouble(FilterKey(EFilterKey(kKeySourceLowRgb + key))), c.autoLevels[size_t(key)]);
    }
}

TEST(TonalModelCases, CreateAlphaPixels) {
    const Cases& cases = LoadCases();
    ASSERT_GE(cases.alphas.size(), 10u);
    for (const auto& words : cases.alphas) {
        SCOPED_TRACE(words[0]);
        // A one-pixel image ties each input colour to one result, so a failure names the exact
        // colour.
        const Picture one{{0, 0, 1, 1}, {Hex(words[0])}};
        EXPECT_EQ(RunFilter(&CCreateAlphaFilter::Run, one, nullptr, one.bounds).pixels[0], Hex(words[1]));
    }
}

TEST(TonalModelCases, ColourModelAndHueStep) {
    const Cases& cases = LoadCases();
    ASSERT_FALSE(cases.hls.empty());
    for (const auto& words : cases.hls) {
        SCOPED_TRACE(words[0]);
        // Word 1 is both the expected result here and the input of the way back. A failure in the
        // first conversion therefore can't spread to the second. Word 2 is listed separately
        // because a round trip need not return the colour in word 0.
        EXPECT_EQ(UColor::RgbToHls(Hex(words[0])), Hex(words[1]));
        EXPECT_EQ(UColor::HlsToRgb(Hex(words[1])), Hex(words[2]));
    }
    ASSERT_GE(cases.hueSteps.size(), 40u);
    for (const auto& words : cases.hueSteps) {
        SCOPED_TRACE(testing::Message() << "H " << words[0] << " amount " << words[1]);
        // Hue sits in bits 16 to 23 between a fixed alpha and two fixed low bytes; H 10 gives
        // 0x800A7B40. The other two amounts are zero, so the expected value differs in the hue
        // byte alone.
        const uint32_t ahls = 0x80000000u | uint32_t(std::stoi(words[0])) << 16 | 0x7B40u;
        EXPECT_EQ(CHueFilter::AdjustHls(ahls, std::stoi(words[1]), 0, 0),
                  0x80000000u | uint32_t(std::stoi(words[2])) << 16 | 0x7B40u);
    }
    // Every grey through zero amounts: the listed ones come back one lower.
    ASSERT_EQ(cases.greysMinusOne.size(), 24u);
    Picture greys{{0, 0, 256, 1}, {}};
    // The multiplication copies g into all three colour bytes: 0x80 becomes 0x808080.
    for (uint32_t g = 0; g < 256; ++g)
        greys.pixels.push_back(0xFF000000u | g * 0x010101u);
    const Picture got = RunFilter(&CHueFilter::Run, greys, nullptr, greys.bounds);
    for (int32_t g = 0; g < 256; ++g) {
        const bool lower = std::find(cases.greysMinusOne.begin(), cases.greysMinusOne.end(), g) !=
                           cases.greysMinusOne.end();
        EXPECT_EQ(got.pixels[size_t(g)], 0xFF000000u | uint32_t(lower ? g - 1 : g) * 0x010101u) << "grey " << g;
    }
}

TEST(TonalModelCases, HistogramPoints) {
    const Cases& cases = LoadCases();
    ASSERT_FALSE(cases.histPoints.empty());
    for (const auto& words : cases.histPoints) {
        const TRkPtr<CLevelsHistogram> histogram = CLevelsHistogram::Create();
        std::ostringstream name;
        // Words 0 to 3 are expected results, and pairs of value and count start at word 5.
        for (size_t i = 5; i + 1 < words.size(); i += 2) {
            histogram->AddValue(uint8_t(std::stoi(words[i])), uint32_t(std::stoul(words[i + 1])));
            name << words[i + 1] << " x " << words[i] << ' ';
        }
        SCOPED_TRACE(name.str());
        EXPECT_EQ(histogram->FindLowPoint(CLevelsHistogram::kClipFraction), std::stoi(words[0]));
        EXPECT_EQ(histogram->FindHighPoint(CLevelsHistogram::kClipFraction), std::stoi(words[1]));
        // The narrowed points are listed on their own because a point outside 0 to 255 wraps when
        // stored in a byte: 256 would become 0 and -1 would become 255.
        EXPECT_EQ(uint8_t(histogram->FindLowPoint(CLevelsHistogram::kClipFraction)), std::stoi(words[2]));
        EXPECT_EQ(uint8_t(histogram->FindHighPoint(CLevelsHistogram::kClipFraction)), std::stoi(words[3]));
    }
}

// Feeds one run to the processor of a channel.
void Feed(int32_t channel, uint8_t threshold, CLevelsHistogram& histogram, const IRect& run,
          const std::vector<uint32_t>& pixels, bool uniform, uint32_t colour) {
    // The pixels are packed without padding, four bytes each, so a run three pixels wide has rows
    // of 12 bytes.
    const uint32_t rowBytes = uint32_t(run.right - run.left) * 4;
    // A uniform run carries no pixels and passes null, leaving the processor only the colour to
    // count.
    const uint32_t* first = pixels.empty() ? nullptr : pixels.data();
    // The channel reader is a template argument, fixed at compile time, so a number from the file
    // has to be mapped by a switch. Each call builds a new processor; counts add up across runs
    // because the histogram belongs to the caller.
    switch (channel) {
    case 0:
        StHistogramRGBProcessor(histogram, threshold).Process(run, first, rowBytes, uniform, colour);
        break;
    case 1:
        THistogramProcessor<&DoGetRed>(histogram, threshold).Process(run, first, rowBytes, uniform, colour);
        break;
    case 2:
        THistogramProcessor<&DoGetGreen>(histogram, threshold).Process(run, first, rowBytes, uniform, colour);
        break;
    default:
        THistogramProcessor<&DoGetBlue>(histogram, threshold).Process(run, first, rowBytes, uniform, colour);
    }
}

TEST(TonalModelCases, HistogramProcessors) {
    const Cases& cases = LoadCases();
    ASSERT_GE(cases.histProcess.size(), 10u);
    for (const auto& words : cases.histProcess) {
        std::ostringstream name;
        for (const auto& w : words)
            name << w << ' ';
        SCOPED_TRACE(name.str());
        const int32_t channel = std::stoi(words[0]);
        const uint8_t threshold = uint8_t(std::stoi(words[1]));
        const TRkPtr<CLevelsHistogram> histogram = CLevelsHistogram::Create();
        // Words 0 to 2 are channel, threshold and expected total. The runs start at word 4 and end
        // at ";", and all of them feed the same histogram.
        size_t at = 4;
        while (words.at(at) != ";") {
            const bool uniform = words[at] == "U";
            const IRect run = {std::stoi(words[at + 1]), std::stoi(words[at + 2]), std::stoi(words[at + 3]),
                               std::stoi(words[at + 4])};
            // Past the kind and the four edges, a uniform run has one colour word and any other
            // run has one word per pixel: edges 0 0 3 2 are followed by six.
            at += 5;
            std::vector<uint32_t> pixels;
            uint32_t colour = 0;
            if (uniform)
                colour = Hex(words[at++]);
            else
                for (int64_t i = 0; i < int64_t(run.right - run.left) * (run.bottom - run.top); ++i)
                    pixels.push_back(Hex(words[at++]));
            Feed(channel, threshold, *histogram, run, pixels, uniform, colour);
        }
        std::map<int32_t, uint32_t> want;
        for (size_t i = at + 1; i + 1 < words.size(); i += 2)
            want[std::stoi(words[i])] = uint32_t(std::stoul(words[i + 1]));
        EXPECT_EQ(histogram->GetTotal(), uint32_t(std::stoul(words[2])));
        // Goes through all 256 values, not just the listed ones, so a count that landed on the
        // wrong value is found too.
        for (int32_t v = 0; v < 256; ++v)
            EXPECT_EQ(histogram->GetCount(uint8_t(v)), want.count(v) ? want[v] : 0u) << "value " << v;
    }
}

// Random images anywhere on the canvas through four of the model's curves:
// each colour channel through its row, then through the composite row.
TEST(TonalModelCases, CurvesOnRandomImages) {
    const Cases& cases = LoadCases();
    struct Curve {
        TRkPtr<IVector> list;
        std::vector<int32_t> row;
    };
    std::vector<Curve> curves;
    for (const auto& words : cases.curveRows) {
        // Curves that are meant to fail have no row to compute with.
        if (words[0] != "-")
            continue;
        size_t at = 1;
        TRkPtr<IVector> list = PointList(words, at);
        curves.push_back({list, Row(words, at + 1)});
    }
    ASSERT_GE(curves.size(), 30u);
    // The fixed seed repeats the same cases on every run. Taking the remainder directly, rather
    // than using a standard distribution, keeps the choice of curves the same across standard
    // libraries.
    std::mt19937 random(5151);
    // One place at the origin and two at large positive and negative coordinates, where an error
    // in offsets from the bounds would show. Each is used four times in the twelve cases.
    const IRect kPlaces[] = {{0, 0, 40, 30}, {63960, 63970, 64000, 64000}, {-64000, -64000, -63975, -63960}};
    for (int32_t n = 0; n < 12; ++n) {
        const Curve* chosen[4];
        TRkPtr<CRkDict> params = CRkDict::Create();
        // Row 0 is the composite curve and rows 1 to 3 are red, green and blue; the c + 1 below
        // depends on this order.
        const EFilterKey keys[4] = {kKeyRgbPoints, kKeyRedPoints, kKeyGreenPoints, kKeyBluePoints};
        for (int32_t row = 0; row < 4; ++row) {
            // Pointers into curves stay valid because nothing is added to it after the loading
            // loop.
            chosen[row] = &curves[random() % curves.size()];
            params->SetValue(FilterKeyObject(keys[row]), chosen[row]->list);
        }
        const IRect bounds = kPlaces[n % 3];
        // Each side is inset by a different amount except left and bottom's neighbours, so
        // mixed-up edges show: 0 0 40 30 becomes 2 1 39 27.
        const IRect part = {bounds.left + 2, bounds.top + 1, bounds.right - 1, bounds.bottom - 3};
        const Picture picture = UBlurModel::RandomPicture(bounds, random);
        // Starting from a copy means that pixels outside part are expected to stay as they were.
        Picture want = picture;
        for (int32_t y = part.top; y < part.bottom; ++y)
            for (int32_t x = part.left; x < part.right; ++x) {
                uint32_t& pixel = want.At(x, y);
                // Alpha is carried over unchanged; the curves apply to the three colours only.
                uint32_t out = pixel & 0xFF000000u;
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t shift = 16 - 8 * c;
                    const int32_t value = chosen[c + 1]->row[(pixel >> shift) & 0xFF];
                    // The composite row is indexed by the channel row's result, not by the
                    // original value. If red maps 10 to 20 and the composite maps 20 to 25, the
                    // result is 25; the opposite order would generally differ.
                    out |= uint32_t(chosen[0]->row[size_t(value)]) << shift;
                }
                pixel = out;
            }
        SCOPED_TRACE(testing::Message() << "case " << n);
        UFilterTest::ExpectPixels(RunFilter(&CCurvesFilter::Run, picture, params.Get(), part), want);
    }
}

}  // namespace
