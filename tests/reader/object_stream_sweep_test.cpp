#include "reader/object_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/value_holders.h"
#include "reader/file_reader.h"
#include "reader/stream_fixture.h"

// The reader takes most items straight from its buffer and falls back to a
// byte at a time where an item crosses a refill. Seeded random streams, well
// formed and not, are walked the same way with the whole stream buffered,
// one byte per refill, at random refill sizes and deflated: every value, the
// bytes left after it and the failure that ends the walk must agree.
namespace {

using Bytes = CObjectStreamWriter::Bytes;

class CStreamMaker {
public:
    explicit CStreamMaker(uint32_t seed) : m_random(seed) {}

    Bytes Make() {
        Bytes bytes;
        Items(bytes, 0);
        if (Pick(6) == 0 && !bytes.empty())
            bytes.resize(size_t(Pick(int(bytes.size()))));  // cut anywhere
        if (Pick(10) == 0 && !bytes.empty())
            bytes[size_t(Pick(int(bytes.size())))] = uint8_t(Pick(256));  // one byte off
        return bytes;
    }

private:
    int Pick(int count) { return int(m_random() % uint32_t(count)); }

    void Blanks(Bytes& bytes) {
        static constexpr char kBlanks[] = {' ', '\t', '\n', '\r'};
        if (Pick(5) == 0)
            for (int n = 1 + Pick(12); n > 0; --n)
                bytes.push_back(uint8_t(kBlanks[Pick(4)]));
    }

    std::string Digits(int count) {
        std::string run;
        for (int i = 0; i < count; ++i)
            run.push_back(char('0' + Pick(10)));
        return run;
    }

    std::string HexDigits(int count) {
        static constexpr char kHex[] = "0123456789abcdefABCDEF";
        std::string run;
        for (int i = 0; i < count; ++i)
            run.push_back(kHex[Pick(22)]);
        return run;
    }

    // Text of a "b", "i" or "f" value: mostly numbers near the fast forms'
    // limits, some broken.
    std::string NumberText(char type) {
        std::string text;
        if (Pick(150) == 0)
            return Pick(2) ? std::string(size_t(250 + Pick(12)), '7')  // around the 255 limit
                           : Digits(1 + Pick(5)) + (Pick(2) ? "{" : std::string(1, '\0')) + Digits(2);
        switch (type == 'i' ? 4 + Pick(2) : Pick(6) == 0 ? 6 : Pick(4)) {
            case 0: text = Digits(Pick(20) == 0 ? 0 : 1 + Pick(2)); break;
            case 1: text = (Pick(2) ? "-" : "") + Digits(1 + Pick(8)) + "." + Digits(Pick(4)); break;
            case 2: text = Digits(1 + Pick(23)) + (Pick(2) ? "." : "") + Digits(Pick(26)); break;
            case 3:  // now and then past the double range, which fails
                text = Digits(1 + Pick(6)) + (Pick(2) ? "e" : "E") + (Pick(2) ? "-" : "") + Digits(Pick(30) ? Pick(3) : 3);
                break;
            case 4: text = (Pick(3) == 0 ? "-0x" : Pick(2) ? "0X" : "") + HexDigits(Pick(20)); break;
            case 5: text = std::string(Pick(3), ' ') + (Pick(2) ? "+" : "-") + HexDigits(1 + Pick(8)); break;
            default: text = Digits(1 + Pick(4)) + std::string(1, char(Pick(2) ? 'z' : 0xC9)) + Digits(2); break;
        }
        return text;
    }

    void Tag(Bytes& bytes, char type) {
        bytes.push_back(uint8_t(Pick(300) == 0 ? 'a' + Pick(26) : 'A' + Pick(26)));
        bytes.push_back(uint8_t('A' + Pick(26)));
        bytes.push_back(uint8_t('A' + Pick(26)));
        bytes.push_back(uint8_t(type));
        Blanks(bytes);
        bytes.push_back(Pick(300) == 0 ? uint8_t('(') : uint8_t('{'));
    }

    void Items(Bytes& bytes, int depth) {
        static constexpr char kTypes[] = {'b', 'i', 'f', 'f', 'f', 's', 's', 'y', 'v'};
        for (int n = depth == 0 ? 4 + Pick(40) : Pick(8); n > 0; --n) {
            Blanks(bytes);
            // A type letter the format lacks reads nothing: its value is
            // then read as the next tag.
            const char type = Pick(150) == 0 ? 'q' : depth > 3 && Pick(2) ? 'f' : kTypes[Pick(int(sizeof kTypes))];
            Tag(bytes, type);
            if (type == 'v') {
                Items(bytes, depth + 1);
                Blanks(bytes);
                bytes.push_back('}');
                continue;
            }
            if (type == 's' || type == 'y') {
                const int count = Pick(4) == 0 ? Pick(1500) : Pick(12);
                const int units = type == 's' ? 2 * count : count;
                if (type == 'y') {
                    bytes.push_back(0);
                    bytes.push_back(0);
                }
                bytes.push_back(uint8_t(count >> 8));
                bytes.push_back(uint8_t(count));
                // Strings of a few repeating texts, so the same text recurs.
                const int family = Pick(3);
                for (int i = 0; i < units; ++i)
                    bytes.push_back(uint8_t(family == 0 ? 'A' + i % 5 : family == 1 ? (i & 1 ? 'n' : 0) : Pick(256)));
                if (Pick(200) != 0)
                    bytes.push_back('}');
                continue;
            }
            const std::string text = type == 'b' ? std::string(size_t(Pick(60) == 0 ? 2 : 1), Pick(2) ? '1' : '0')
                                                 : NumberText(type);
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back('}');
        }
    }

    std::mt19937 m_random;
};

// Reads a stream item by item, choosing each read from a generator seeded
// alike for every form, and writes what each read gave.
class CStreamWalker {
public:
    CStreamWalker(CDbFileReader& reader, uint32_t seed) : m_reader(reader), m_random(seed) {}

    std::string Walk() {
        const uint32_t code = CodeOf([this] { Items(0); });
        // A failure consumes the same bytes too.
        m_log += " end " + std::to_string(code) + " @" + std::to_string(m_reader.GetObjectStream().GetRemaining());
        return m_log;
    }

private:
    int Pick(int count) { return int(m_random() % uint32_t(count)); }

    void Note(const std::string& what) {
        m_log += what + " @" + std::to_string(m_reader.GetObjectStream().GetRemaining()) + "\n";
    }

    void Items(int depth) {
        for (DbTag tag; (tag = m_reader.ReadTag()) != 0;) {
            Note("tag " + std::to_string(tag));
            // Mostly the read the type letter asks for; now and then another.
            const int choice = Pick(20);
            if (choice == 0) {
                Note("skip " + std::to_string(m_reader.ReadValue(tag, nullptr, 0)));
                continue;
            }
            switch (DbTagType(tag)) {
                case 'v':
                    if (choice == 1) {
                        m_reader.SkipBlock();
                        Note("skipped block");
                    } else {
                        CDbBlockScope block(m_reader.GetObjectStream());
                        Items(depth + 1);
                    }
                    break;
                case 's':
                    Note("string " + Units(m_reader.ReadString(tag)));
                    break;
                case 'y':
                case 'b':
                case 'i':
                case 'f':
                    ReadTyped(tag, choice);
                    break;
                default:
                    Note("other " + std::to_string(m_reader.ReadValue(tag, nullptr, 0)));
                    break;
            }
        }
        Note("block end");
    }

    void ReadTyped(DbTag tag, int choice) {
        const char type = DbTagType(tag);
        if (choice == 2 || type == 'y') {
            char buffer[2048];
            // Now and then too small: the value is then left half read.
            const int32_t capacity = Pick(10) == 0 ? Pick(12) : type != 'y' && Pick(2) ? 255 : int32_t(sizeof buffer);
            const int32_t count = m_reader.ReadValue(tag, buffer, capacity);
            Note("buffer " + std::to_string(count) + " " +
                 std::string(buffer, size_t(count > 0 && count <= capacity ? count : 0)));
        } else if (choice == 3 ? type != 'b' : type == 'b') {
            Note("bool " + std::to_string(m_reader.ReadBool(tag)));
        } else if (choice == 4 ? type != 'i' : type == 'i') {
            Note("int " + std::to_string(m_reader.ReadInt(tag)));
        } else {
            const double value = m_reader.ReadFloat(tag);
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            Note("real " + std::to_string(bits));
        }
    }

    static std::string Units(const TRkPtr<CRkString>& string) {
        std::string text;
        for (char16_t unit : string->View())
            text += std::to_string(unsigned(unit)) + ",";
        return text;
    }

    CDbFileReader& m_reader;
    std::mt19937 m_random;
    std::string m_log;
};

std::string WalkStream(const Bytes& bytes, EStreamForm form, uint32_t seed, std::vector<int32_t> trickle = {1}) {
    CStreamUnderTest stream(bytes, form, std::move(trickle));
    std::string log;
    const uint32_t code = CodeOf([&] {
        stream.Open();
        log = CStreamWalker(stream.Reader(), seed).Walk();
    });
    return log + " open " + std::to_string(code);
}

TEST(ObjectStreamSweep, BufferedReadsAgreeWithByteWiseReads) {
    std::mt19937 sizes(8201);
    int failed = 0;
    constexpr uint32_t kStreams = 3000;
    for (uint32_t seed = 1; seed <= kStreams; ++seed) {
        const Bytes bytes = CStreamMaker(seed).Make();
        const std::string whole = WalkStream(bytes, EStreamForm::kRaw, seed);
        std::vector<int32_t> pattern;
        for (int i = 0; i < 7; ++i)
            pattern.push_back(int32_t(1 + sizes() % 40));
        failed += whole.find(" end 0 ") == std::string::npos;
        ASSERT_EQ(WalkStream(bytes, EStreamForm::kTrickled, seed), whole) << "seed " << seed;
        ASSERT_EQ(WalkStream(bytes, EStreamForm::kTrickled, seed, pattern), whole) << "seed " << seed;
        ASSERT_EQ(WalkStream(bytes, EStreamForm::kDeflated, seed), whole) << "seed " << seed;
    }
    // Both kinds of walk occur often: ones read to the end and ones a fault
    // stops.
    EXPECT_GT(failed, int(kStreams / 5));
    EXPECT_LT(failed, int(kStreams * 9 / 10));
}

// Well-formed streams of several inflate windows, nested blocks of every
// value type with strings and byte values long enough to cross a window
// now and then: read deflated, each value and the bytes left after it are
// those of the same stream read raw.
CObjectStreamWriter::Bytes LongStream(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](uint32_t count) { return random() % count; };
    CObjectStreamWriter writer;
    int depth = 0;
    while (writer.Get().size() < 700000) {
        switch (pick(9)) {
            case 0:
                if (depth < 4) {
                    writer.Begin("BLKv");
                    ++depth;
                }
                break;
            case 1:
                if (depth > 0) {
                    writer.End();
                    --depth;
                }
                break;
            case 2: writer.Bool("VISb", pick(2) != 0); break;
            case 3: writer.Int("OPAi", int32_t(random())); break;
            case 4: writer.Float("XLCf", double(int32_t(random())) / double(1u << pick(20))); break;
            case 5: writer.Float("YLCf", std::ldexp(double(random()), int(pick(60)) - 30)); break;
            case 6: {
                std::u16string units(pick(64) == 0 ? pick(40000) : pick(30), u'a');
                for (char16_t& unit : units)
                    unit = char16_t(pick(3) == 0 ? random() : u'a' + pick(4));
                writer.String("NAMs", units);
                break;
            }
            case 7: {
                CObjectStreamWriter::Bytes bytes(pick(64) == 0 ? pick(90000) : pick(20));
                for (uint8_t& byte : bytes)
                    byte = uint8_t(random());
                writer.ByteValue("DATy", bytes);
                break;
            }
            default: writer.Float("VALf", double(pick(100000)) / 4.0); break;
        }
    }
    for (; depth > 0; --depth)
        writer.End();
    return writer.Get();
}

// Every item read by its type letter, every seventh skipped, each value
// and the bytes left after it written down.
void ReadEveryItem(CDbFileReader& reader, std::string& log, int& items) {
    const auto note = [&](const std::string& what) {
        log += what + " @" + std::to_string(reader.GetObjectStream().GetRemaining()) + "\n";
    };
    for (DbTag tag; (tag = reader.ReadTag()) != 0;) {
        if (++items % 7 == 0) {
            note("skip " + std::to_string(reader.ReadValue(tag, nullptr, 0)));
            continue;
        }
        switch (DbTagType(tag)) {
            case 'v': {
                CDbBlockScope block(reader.GetObjectStream());
                ReadEveryItem(reader, log, items);
                note("block end");
                break;
            }
            case 'b': note("bool " + std::to_string(reader.ReadBool(tag))); break;
            case 'i': note("int " + std::to_string(reader.ReadInt(tag))); break;
            case 'f': {
                const double value = reader.ReadFloat(tag);
                uint64_t bits;
                std::memcpy(&bits, &value, 8);
                note("real " + std::to_string(bits));
                break;
            }
            case 's': {
                const TRkPtr<CRkString> string = reader.ReadString(tag);
                uint64_t sum = 0;
                for (char16_t unit : string->View())
                    sum = sum * 31 + unit;
                note("string " + std::to_string(string->GetLength()) + " " + std::to_string(sum));
                break;
            }
            default: {
                std::vector<uint8_t> buffer(100000);
                const int32_t count = reader.ReadValue(tag, buffer.data(), int32_t(buffer.size()));
                uint64_t sum = 0;
                for (int32_t i = 0; i < count; ++i)
                    sum = sum * 31 + buffer[size_t(i)];
                note("bytes " + std::to_string(count) + " " + std::to_string(sum));
                break;
            }
        }
    }
}

std::string ReadLongStream(const Bytes& bytes, EStreamForm form) {
    CStreamUnderTest stream(bytes, form);
    std::string log;
    int items = 0;
    const uint32_t code = CodeOf([&] {
        stream.Open();
        ReadEveryItem(stream.Reader(), log, items);
    });
    return log + " items " + std::to_string(items) + " end " + std::to_string(code);
}

TEST(ObjectStreamSweep, LongDeflatedStreamsAgreeWithRawReads) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const Bytes bytes = LongStream(seed);
        const std::string raw = ReadLongStream(bytes, EStreamForm::kRaw);
        EXPECT_NE(raw.find(" end 0"), std::string::npos) << "seed " << seed;
        EXPECT_GT(std::count(raw.begin(), raw.end(), '\n'), 1500) << "seed " << seed;
        ASSERT_EQ(ReadLongStream(bytes, EStreamForm::kDeflated), raw) << "seed " << seed;
    }
}

// Point lists as writers give them, with numbers around the short forms'
// limits, and now and then another spelling: blanks, the coordinates the
// other way round, an extra item, a missing coordinate, long or broken
// numbers, a stray tag, a cut or a changed byte.
class CPointStreamMaker {
public:
    explicit CPointStreamMaker(uint32_t seed) : m_random(seed) {}

    Bytes Make() {
        std::string text;
        for (int n = 1 + Pick(6); n > 0; --n) {
            if (Pick(8) == 0) {
                text += "GPTv{" + Body() + "}";
            } else if (Pick(12) == 0) {
                text += "OPAi{" + std::to_string(Pick(100)) + "}";
            } else {
                text += "GPLv{";
                for (int p = Pick(10) == 0 ? 0 : Pick(12); p > 0; --p)
                    text += Pick(40) == 0 ? "NAMs{" : "GPTv{" + Body() + "}";
                text += "}";
            }
        }
        Bytes bytes(text.begin(), text.end());
        if (Pick(6) == 0 && !bytes.empty())
            bytes.resize(size_t(Pick(int(bytes.size()))));
        if (Pick(8) == 0 && !bytes.empty())
            bytes[size_t(Pick(int(bytes.size())))] = uint8_t(Pick(2) ? '.' : Pick(256));
        return bytes;
    }

private:
    int Pick(int count) { return int(m_random() % uint32_t(count)); }

    std::string Number() {
        std::string digits;
        const int count = Pick(30) == 0 ? 16 + Pick(4) : Pick(20) == 0 ? 0 : 1 + Pick(15);
        for (int i = 0; i < count; ++i)
            digits.push_back(char('0' + Pick(10)));
        if (!digits.empty() && Pick(3) != 0)
            digits.insert(size_t(Pick(int(digits.size()) + 1)), 1, '.');
        if (Pick(50) == 0)
            digits += Pick(2) ? "." : "e3";
        return (Pick(2) ? "-" : "") + digits;
    }

    std::string Body() {
        const std::string x = "XLCf{" + Number() + "}";
        const std::string y = "YLCf{" + Number() + "}";
        switch (Pick(25)) {
            case 0: return y + x;
            case 1: return x;
            case 2: return x + "QQQi{7}" + y;
            case 3: return x + " \n" + y + "\t";
            case 4: return x + y + y;
            default: return x + y;
        }
    }

    std::mt19937 m_random;
};

std::string ReadPointStream(const Bytes& bytes, EStreamForm form, int32_t maxDepth,
                            std::vector<int32_t> trickle = {1}) {
    CStreamUnderTest stream(bytes, form, std::move(trickle));
    std::string log;
    const auto note = [&](const std::string& what) {
        log += what + " @" + std::to_string(stream.Reader().GetObjectStream().GetRemaining()) + "\n";
    };
    const auto pointText = [](const IRkObject* object) {
        const auto* point = dynamic_cast<const CRkPointHolder*>(object);
        if (point == nullptr)
            return std::string("not a point");
        uint32_t x, y;
        std::memcpy(&x, &point->point.x, 4);
        std::memcpy(&y, &point->point.y, 4);
        return std::to_string(x) + "," + std::to_string(y);
    };
    CDbReadLimits limits;
    limits.maxDepth = maxDepth;
    const uint32_t code = CodeOf([&] {
        stream.Open(limits);
        CDbFileReader& reader = stream.Reader();
        for (DbTag tag; (tag = reader.ReadTag()) != 0;) {
            if (tag == MakeDbTag("GPLv")) {
                const TRkPtr<IVector> points = reader.ReadPointList();
                std::string list = "list";
                for (int32_t i = 0; i < points->GetCount(); ++i)
                    list += " " + pointText(points->GetAt(i).Get());
                note(list);
            } else if (tag == MakeDbTag("GPTv")) {
                note("point " + pointText(reader.ReadPoint().Get()));
            } else {
                note("other " + std::to_string(reader.ReadValue(tag, nullptr, 0)));
            }
        }
    });
    return log + " end " + std::to_string(code);
}

TEST(ObjectStreamSweep, PointsReadStraightFromTheBufferAgreeWithTagByTagReads) {
    std::mt19937 sizes(8202);
    int failed = 0;
    int points = 0;
    constexpr uint32_t kStreams = 2000;
    for (uint32_t seed = 1; seed <= kStreams; ++seed) {
        const Bytes bytes = CPointStreamMaker(seed).Make();
        // Now and then a depth limit that a point item of a list passes.
        const int32_t maxDepth = seed % 7 == 0 ? 1 : seed % 11 == 0 ? 2 : 256;
        const std::string whole = ReadPointStream(bytes, EStreamForm::kRaw, maxDepth);
        std::vector<int32_t> pattern;
        for (int i = 0; i < 7; ++i)
            pattern.push_back(int32_t(1 + sizes() % 40));
        failed += whole.find(" end 0") == std::string::npos;
        for (size_t at = whole.find(','); at != std::string::npos; at = whole.find(',', at + 1))
            ++points;
        ASSERT_EQ(ReadPointStream(bytes, EStreamForm::kTrickled, maxDepth), whole) << "seed " << seed;
        ASSERT_EQ(ReadPointStream(bytes, EStreamForm::kTrickled, maxDepth, pattern), whole) << "seed " << seed;
        ASSERT_EQ(ReadPointStream(bytes, EStreamForm::kDeflated, maxDepth), whole) << "seed " << seed;
    }
    EXPECT_GT(failed, int(kStreams / 5));
    EXPECT_LT(failed, int(kStreams * 9 / 10));
    EXPECT_GT(points, 3000);
}

TEST(ObjectStreamStrings, RepeatedTextIsTheInternedObject) {
    // Texts that share length, first, middle and last unit, read in turns:
    // each read must give the table's own string of its text.
    const std::u16string texts[] = {u"AxxA", u"AyyA", u"AxyA", u"AxxA", u"AyyA", u"Ax\u00E9A", u"AxxA"};
    CObjectStreamWriter writer;
    for (const std::u16string& text : texts)
        writer.String("DCKs", text);
    for (EStreamForm form : {EStreamForm::kRaw, EStreamForm::kTrickled}) {
        CStreamUnderTest stream(writer.Get(), form);
        stream.Open();
        for (const std::u16string& text : texts) {
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            const TRkPtr<CRkString> read = stream.Reader().ReadString(stream.Reader().ReadTag());
            ASSERT_TRUE(read);
            EXPECT_TRUE(read->View() == text);
            EXPECT_EQ(read, CRkString::FromText(std::u16string_view(text)));
        }
    }
}

// Strings drawn from a small pool of texts that crowd the recent slots
// (texts differing in one unit the slot does not look at, units whose bytes
// are "}" or NUL, now and then a value left unclosed): read from the whole buffer, each is the
// table's own string of the text written, as it is read a byte per refill.
TEST(ObjectStreamStrings, EveryReadGivesTheInternedStringOfItsText) {
    std::mt19937 random(8203);
    const auto pick = [&](uint32_t count) { return random() % count; };
    std::vector<std::u16string> pool;
    for (int i = 0; i < 150; ++i) {
        std::u16string text(pick(10) == 0 ? pick(300) : 1 + pick(12), u'x');
        for (char16_t& unit : text)
            unit = pick(4) == 0 ? char16_t(random()) : pick(3) == 0 ? u'\u7D00' : char16_t(u'a' + pick(3));
        if (!text.empty() && pick(2) == 0)
            text[text.size() / 2] = u'\u007D';
        pool.push_back(text);
        // Texts that share a slot with it: one unit changed where the slot
        // does not look (not the first, middle or last).
        for (int variant = 0; variant < 2 && text.size() > 3; ++variant) {
            std::u16string other = text;
            size_t at = 1 + pick(uint32_t(text.size() - 2));
            if (at == text.size() / 2)
                at = at + 1 < text.size() - 1 ? at + 1 : at - 1;
            if (at != text.size() / 2) {
                other[at] = char16_t(other[at] ^ (1u << pick(16)));
                pool.push_back(other);
            }
        }
    }
    for (uint32_t stream = 0; stream < 40; ++stream) {
        CObjectStreamWriter writer;
        std::vector<const std::u16string*> written;
        for (int i = 0; i < 200; ++i) {
            written.push_back(&pool[pick(uint32_t(pool.size()))]);
            if (pick(300) == 0) {
                writer.Tag("DCKs").StringBody(*written.back()).Raw("]");
                break;
            }
            writer.String("DCKs", *written.back());
        }
        for (EStreamForm form : {EStreamForm::kRaw, EStreamForm::kTrickled}) {
            SCOPED_TRACE(stream * 10 + uint32_t(form));
            CStreamUnderTest under(writer.Get(), form);
            under.Open();
            CDbFileReader& reader = under.Reader();
            size_t at = 0;
            const uint32_t code = CodeOf([&] {
                for (DbTag tag; (tag = reader.ReadTag()) != 0; ++at) {
                    const TRkPtr<CRkString> read = reader.ReadString(tag);
                    ASSERT_LT(at, written.size());
                    ASSERT_EQ(read, CRkString::FromText(std::u16string_view(*written[at])));
                }
            });
            // Only an unclosed value fails, and at that value.
            const bool unclosed = writer.Get().back() == ']';
            EXPECT_EQ(code, unclosed ? EDatabaseError::kCode : 0u);
            EXPECT_EQ(at, unclosed ? written.size() - 1 : written.size());
        }
    }
}

TEST(ObjectStreamStrings, NothingIsHeldOnceTheStreamCloses) {
    CRkStringFactory& table = CRkStringFactory::GetInstance();
    table.Purge();
    const int32_t before = table.GetEntryCount();
    {
        CStreamUnderTest stream(CObjectStreamWriter().String("DCKs", u"held only while read 82").Get(),
                                EStreamForm::kRaw);
        stream.Open();
        EXPECT_TRUE(stream.Reader().ReadString(stream.Reader().ReadTag()));
        stream.Reader().CloseObjectStream();
    }
    table.Purge();
    EXPECT_EQ(table.GetEntryCount(), before);
}

}  // namespace
