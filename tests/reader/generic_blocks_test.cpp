/*
 * Checks the reader's small shared blocks: matrices, points, point lists and two kinds of
 * dictionary. Each test writes a block, OpenAtFirstItem opens the stream and reads the block's
 * tag, and the matching Read method takes the rest. The whole set runs once for each of three
 * stream forms, so a result must not depend on how the bytes arrive. Matrix entries, coordinates,
 * keys and values are found by tag and not by place, and a missing one ends in kDatabaseError.
 */
#include "reader/file_reader.h"

#include <gtest/gtest.h>

#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/geometry/value_holders.h"
#include "reader/stream_fixture.h"

namespace {

using Bytes = CObjectStreamWriter::Bytes;

constexpr uint32_t kDatabaseError = 0x80041412;

class GenericBlocks : public testing::TestWithParam<EStreamForm> {
protected:
    // Opens the stream and reads the tag of its first item.
    CDbFileReader& OpenAtFirstItem(const CObjectStreamWriter& writer) {
        // The fixture owns the stream, and the returned reader belongs to it. Another call
        // destroys the earlier stream, so a reader obtained before must not be used again.
        m_stream = std::make_unique<CStreamUnderTest>(writer.Get(), GetParam());
        m_stream->Open();
        m_stream->Reader().ReadTag();
        return m_stream->Reader();
    }

private:
    std::unique_ptr<CStreamUnderTest> m_stream;
};
INSTANTIATE_TEST_SUITE_P(Forms, GenericBlocks,
                         testing::Values(EStreamForm::kRaw, EStreamForm::kDeflated, EStreamForm::kTrickled),
                         StreamFormName);

CObjectStreamWriter MatrixBlock(bool withM21) {
    // Out of row order, with an item the matrix does not know.
    CObjectStreamWriter writer;
    writer.Begin("MTXv").Float("M22f", 1.0).Float("M00f", 2.0).Float("M01f", 0.5).Float("M02f", 0.0);
    writer.Text("M33f", "9").Float("M10f", -0.5).Float("M11f", 3.0).Float("M12f", 0.0);
    writer.Float("M20f", 10.25);
    // Left out, eight of the nine entries remain; the unknown M33f does not make up for the
    // missing one.
    if (withM21)
        writer.Float("M21f", -20.0);
    writer.End();
    return writer;
}

TEST_P(GenericBlocks, MatrixTakesEntriesByRowAndColumn) {
    CDbFileReader& reader = OpenAtFirstItem(MatrixBlock(true));
    CMatrix3x3 matrix;
    reader.ReadMatrix(matrix);
    // The constructor takes the values row by row. They are sums of powers of two, which floating
    // point holds exactly, so they can be compared with EXPECT_EQ.
    const CMatrix3x3 want(2.0, 0.5, 0.0, -0.5, 3.0, 0.0, 10.25, -20.0, 1.0);
    EXPECT_EQ(matrix.m00, want.m00);
    EXPECT_EQ(matrix.m01, want.m01);
    EXPECT_EQ(matrix.m10, want.m10);
    EXPECT_EQ(matrix.m11, want.m11);
    EXPECT_EQ(matrix.m20, want.m20);
    EXPECT_EQ(matrix.m21, want.m21);
    EXPECT_EQ(matrix.m22, want.m22);
    // A tag of 0 is the end of the stream: the matrix block was read up to its own brace and
    // nothing is left over.
    EXPECT_EQ(reader.ReadTag(), 0u);
}

TEST_P(GenericBlocks, MatrixNeedsAllNineEntries) {
    CDbFileReader& reader = OpenAtFirstItem(MatrixBlock(false));
    // Filled with 5 to catch a partial write: M00f = 2.0 comes early in the block, but the target
    // may change only once the nine entries are there.
    CMatrix3x3 matrix(5, 5, 5, 5, 5, 5, 5, 5, 5);
    EXPECT_EQ(CodeOf([&] { reader.ReadMatrix(matrix); }), kDatabaseError);
    EXPECT_EQ(matrix.m00, 5.0);  // left as it was
}

TEST_P(GenericBlocks, PointIsNarrowedToFloat) {
    CDbFileReader& reader =
        OpenAtFirstItem(CObjectStreamWriter().Begin("PNTv").Float("YLCf", 0.1).Float("XLCf", -3.5).End());
    TRkPtr<CRkPointHolder> point = reader.ReadPoint();
    EXPECT_EQ(point->point.x, -3.5f);
    // 0.1 has no exact binary form, so its double and float values differ. Equality with 0.1f
    // holds only if the value was narrowed.
    EXPECT_EQ(point->point.y, 0.1f);
}

TEST_P(GenericBlocks, PointNeedsBothCoordinates) {
    for (const char* present : {"XLCf", "YLCf"}) {
        SCOPED_TRACE(present);
        CDbFileReader& reader = OpenAtFirstItem(CObjectStreamWriter().Begin("PNTv").Float(present, 1.0).End());
        EXPECT_EQ(CodeOf([&] { reader.ReadPoint(); }), kDatabaseError);
    }
}

TEST_P(GenericBlocks, PointListKeepsStreamOrder) {
    CObjectStreamWriter writer;
    writer.Begin("GPLv");
    for (int i = 0; i < 3; ++i) {
        // Both coordinates depend on i, so the points (0, 0), (1, 10) and (2, 20) reveal swapped
        // axes as well as a wrong order.
        writer.Begin("GPTv").Float("XLCf", i).Float("YLCf", 10 * i).End();
        writer.Int("OPAi", i);  // skipped
    }
    writer.End();
    CDbFileReader& reader = OpenAtFirstItem(writer);
    TRkPtr<IVector> points = reader.ReadPointList();
    ASSERT_EQ(points->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        TRkPtr<CRkPointHolder> point = RkCast<CRkPointHolder>(points->GetAt(i));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->point.x, float(i));
        EXPECT_EQ(point->point.y, float(10 * i));
    }
}

TEST_P(GenericBlocks, EmptyPointListIsAnEmptyVector) {
    CDbFileReader& reader = OpenAtFirstItem(CObjectStreamWriter().Begin("GPLv").End());
    TRkPtr<IVector> points = reader.ReadPointList();
    // An empty block still gives a vector to count in, not a null pointer.
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetCount(), 0);
}

TEST_P(GenericBlocks, DictionaryEntriesWithStringsAndNestedDictionaries) {
    CObjectStreamWriter writer;
    writer.Begin("GDTv");
    writer.Begin("DCEv").String("DCKs", u"Name").String("DCVs", u"first").End();
    writer.Begin("DCEv").String("DCKs", u"Inner").Begin("GDTv");
    writer.Begin("DCEv").String("DCKs", u"Depth").String("DCVs", u"2").End();
    writer.End().End();
    // Both a string and a nested dictionary: the string is kept.
    writer.Begin("DCEv").String("DCVs", u"kept").String("DCKs", u"Both").Begin("GDTv").End().End();
    // A later entry for a key replaces the earlier one.
    writer.Begin("DCEv").String("DCKs", u"Name").String("DCVs", u"second").End();
    writer.Int("OPAi", 1);  // not an entry: skipped
    writer.End();
    CDbFileReader& reader = OpenAtFirstItem(writer);
    TRkPtr<CRkDict> dictionary = reader.ReadDictionary();
    // Four entries are written, but the two for Name share one key, so three remain.
    ASSERT_EQ(dictionary->GetCount(), 3);
    EXPECT_TRUE(dictionary->GetStringByName(u"Name")->View() == u"second");
    EXPECT_TRUE(dictionary->GetStringByName(u"Both")->View() == u"kept");
    TRkPtr<CRkDict> inner = RkCast<CRkDict>(dictionary->GetValueByName(u"Inner"));
    ASSERT_TRUE(inner);
    // The value is stored as the text 2 and turned into a number when asked for.
    EXPECT_EQ(inner->GetLongByName(u"Depth"), 2);
}

TEST_P(GenericBlocks, DictionaryEntryNeedsKeyAndValue) {
    struct Case {
        CObjectStreamWriter entry;
        const char* why;
    };
    Case cases[] = {
        {CObjectStreamWriter().Begin("DCEv").String("DCKs", u"k").End(), "no value"},
        {CObjectStreamWriter().Begin("DCEv").String("DCVs", u"v").End(), "no key"},
        {CObjectStreamWriter().Begin("DCEv").String("DCKs", u"k").Begin("GPLv").End().End(),
         "a point list is no value here"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        CObjectStreamWriter writer;
        writer.Begin("GDTv");
        // The finished entry is copied in byte for byte, which lets each case be built on its own
        // and still sit inside a GDTv block.
        writer.Raw(std::string(c.entry.Get().begin(), c.entry.Get().end()));
        writer.End();
        CDbFileReader& reader = OpenAtFirstItem(writer);
        EXPECT_EQ(CodeOf([&] { reader.ReadDictionary(); }), kDatabaseError);
    }
}

TEST_P(GenericBlocks, DictionaryWithPointsTakesPointListsAndSkipsDictionaries) {
    CObjectStreamWriter writer;
    writer.Begin("EFPv");
    writer.Begin("DCEv").String("DCKs", u"Points").Begin("GPLv");
    writer.Begin("GPTv").Float("XLCf", 1).Float("YLCf", 2).End();
    writer.End().End();
    writer.Begin("DCEv").String("DCKs", u"Color").String("DCVs", u"#ff0000").End();
    // A nested dictionary is not a value of this kind: the entry has none.
    writer.Begin("DCEv").String("DCKs", u"Nested").Begin("GDTv").End().String("DCVs", u"text").End();
    writer.End();
    CDbFileReader& reader = OpenAtFirstItem(writer);
    TRkPtr<CRkDict> dictionary = reader.ReadDictionaryWithPoints();
    ASSERT_EQ(dictionary->GetCount(), 3);
    TRkPtr<IVector> points = RkCast<IVector>(dictionary->GetValueByName(u"Points"));
    ASSERT_TRUE(points);
    ASSERT_EQ(points->GetCount(), 1);
    EXPECT_EQ(RkCast<CRkPointHolder>(points->GetAt(0))->point.y, 2.0f);
    // The text gives no alpha, and the colour comes back opaque, with 0xFF in the top byte.
    EXPECT_EQ(dictionary->GetColorByName(u"Color"), 0xFFFF0000u);
    // The string comes after the nested dictionary, so the skip has to end at that dictionary's
    // own End for it to be found.
    EXPECT_TRUE(dictionary->GetStringByName(u"Nested")->View() == u"text");

    // Without the string the same entry has a key but no value, and that is an error.
    CObjectStreamWriter only_nested;
    only_nested.Begin("EFPv").Begin("DCEv").String("DCKs", u"Nested").Begin("GDTv").End().End().End();
    CDbFileReader& second = OpenAtFirstItem(only_nested);
    EXPECT_EQ(CodeOf([&] { second.ReadDictionaryWithPoints(); }), kDatabaseError);
}

}  // namespace
