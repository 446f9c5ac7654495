/*
 * Tests writing dictionaries as XML property lists and reading them back. The writer tests compare
 * exact bytes, check which pairs are left out, and expect unwritable text or oversized input to be
 * refused. The reader tests cover how scalars become strings, how keys pair with values, and which
 * input gives null and which throws. Small builders produce documents at a chosen depth, element
 * count or text size, so that limits are tested on both sides of the boundary. Writer and reader
 * are also checked against each other: the largest document the writer accepts must parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/memory_handle.h"
#include "framework/prefs/plist_reader.h"
#include "framework/prefs/plist_writer.h"
#include "framework/containers/vector.h"
#include "framework/temp_folder.h"
#include "framework/plist_test_support.h"

namespace {

// The fixed opening of a written document: byte-order mark, XML declaration, document type and
// plist tag, with CRLF line ends. Expected outputs are built on it, so a change to the writer's
// header shows up in the exact comparisons.
constexpr std::string_view kHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">\r\n"
    "<plist version=\"0.9\">\r\n";

// Pairs in insertion order, so the document's order is known.
TRkPtr<CRkDict> InsertionOrderDict() {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetSorted(false);
    return dict;
}

TRkPtr<CRkString> Text(const char16_t* text) { return CRkString::FromText(text); }

// A chain of count dictionaries, each under the key "d" of its parent, the
// innermost holding "leaf" = "x".
TRkPtr<CRkDict> NestedDicts(int count) {
    TRkPtr<CRkDict> inner = CRkDict::Create();
    inner->SetValueByName(u"leaf", Text(u"x"));
    // The innermost dictionary already counts as one, so the loop adds count - 1 parents. For
    // count 3 the leaf is reached through "d" twice.
    for (int i = 1; i < count; ++i) {
        TRkPtr<CRkDict> outer = CRkDict::Create();
        outer->SetValueByName(u"d", inner);
        inner = outer;
    }
    return inner;
}

// The arrays sit inside plist and dict, so the deepest element is at level count + 2.
std::string NestedArraysDocument(int count) {
    std::string content = "<dict><key>a</key>";
    for (int i = 0; i < count; ++i)
        content += "<array>";
    for (int i = 0; i < count; ++i)
        content += "</array>";
    return PlistDocument(content + "</dict>");
}

// The key "a" holding an array of count empty strings: count + 4 elements
// with plist, dict, key and array.
std::string ArrayOfStringsDocument(int count) {
    std::string content = "<dict><key>a</key><array>";
    for (int i = 0; i < count; ++i)
        content += "<string/>";
    return PlistDocument(content + "</array></dict>");
}

// One string made of count references to an entity of 250 letters. Expat
// allows up to a hundredfold expansion, so this stays within its limits.
std::string ExpandedTextDocument(int count) {
    // Each reference takes 3 bytes in the document and yields 250, an expansion of about 83 times,
    // which is below the hundredfold mark.
    std::string bytes = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"" + std::string(250, 'a') +
                        "\">]><plist><dict><key>k</key><string>";
    for (int i = 0; i < count; ++i)
        bytes += "&a;";
    return bytes + "</string></dict></plist>";
}

TEST(PlistWriterBytes, SmallDictionaryMatchesHandWrittenFixture) {
    const TRkPtr<CRkDict> dict = InsertionOrderDict();
    dict->SetValueByName(u"Name", Text(u"a <b> & c"));
    const TRkPtr<CRkDict> inner = CRkDict::Create();
    inner->SetValueByName(u"Empty", CRkString::GetEmpty());
    dict->SetValueByName(u"Inner", inner);
    const TRkPtr<IVector> list = CVector::CreateEmpty();
    list->Append(Text(u"x"));
    list->Append(CRkDict::Create());
    dict->SetValueByName(u"List", list);
    // The escapes cover the UTF-8 lengths beyond ASCII: U+00E9 becomes two bytes, U+20AC three,
    // and U+1F600, a surrogate pair in UTF-16, becomes four.
    dict->SetValueByName(u"Caf\u00e9", Text(u"\u20ac\U0001F600"));

    // Each nesting level adds one tab. An empty string stays on one line, while an empty
    // dictionary still takes separate opening and closing lines.
    const std::string want = std::string(kHead) +
                             "<dict>\r\n"
                             "\t<key>Name</key>\r\n"
                             "\t<string>a &lt;b&gt; &amp; c</string>\r\n"
                             "\t<key>Inner</key>\r\n"
                             "\t<dict>\r\n"
                             "\t\t<key>Empty</key>\r\n"
                             "\t\t<string></string>\r\n"
                             "\t</dict>\r\n"
                             "\t<key>List</key>\r\n"
                             "\t<array>\r\n"
                             "\t\t<string>x</string>\r\n"
                             "\t\t<dict>\r\n"
                             "\t\t</dict>\r\n"
                             "\t</array>\r\n"
                             "\t<key>Caf\xC3\xA9</key>\r\n"
                             "\t<string>\xE2\x82\xAC\xF0\x9F\x98\x80</string>\r\n"
                             "</dict>\r\n"
                             "</plist>\r\n";
    EXPECT_EQ(WritePlist(*dict), want);
}

TEST(PlistWriterBytes, EmptyDictionaryGivesOnlyItsTwoLines) {
    EXPECT_EQ(WritePlist(*CRkDict::Create()), std::string(kHead) + "<dict>\r\n</dict>\r\n</plist>\r\n");
}

TEST(PlistWriterBytes, LineEndsInTextsSurviveTheRoundTrip) {
    const TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetValueByName(u"k", Text(u"one\rtwo\nthree\tfour"));
    const std::string bytes = WritePlist(*dict);
    // XML parsers turn a literal carriage return into a line feed, so it has to be written as a
    // character reference to survive. The line feed and the tab come back unchanged as they are.
    EXPECT_NE(bytes.find("<string>one&#13;two\nthree\tfour</string>\r\n"), std::string::npos);
    EXPECT_EQ(TextAt(*ParsePlist(bytes), u"k"), "one\rtwo\nthree\tfour");
}

TEST(PlistWriterBytes, PairsWithoutAWritableKeyOrValueAreLeftOutWhole) {
    const TRkPtr<CRkDict> dict = InsertionOrderDict();
    dict->SetValueByName(u"null", nullptr);
    dict->SetValueByName(u"handle", CRkHandle::Create(4));
    // SetValue accepts an object other than a string as key. Such a pair has no key text to write,
    // so its value is dropped with it, although that value alone would be writable.
    dict->SetValue(CRkDict::Create(), Text(u"keyed by a dictionary"));
    dict->SetValueByName(u"kept", Text(u"v"));
    const TRkPtr<IVector> list = CVector::CreateEmpty();
    // Array elements that cannot be written are dropped without a placeholder, so "e" moves from
    // index 2 to index 0 in the document.
    list->Append(nullptr);
    list->Append(CRkHandle::Create(4));
    list->Append(Text(u"e"));
    dict->SetValueByName(u"list", list);
    EXPECT_EQ(WritePlist(*dict), std::string(kHead) +
                                     "<dict>\r\n"
                                     "\t<key>kept</key>\r\n"
                                     "\t<string>v</string>\r\n"
                                     "\t<key>list</key>\r\n"
                                     "\t<array>\r\n"
                                     "\t\t<string>e</string>\r\n"
                                     "\t</array>\r\n"
                                     "</dict>\r\n"
                                     "</plist>\r\n");
}

TEST(PlistWriterFailures, TextsXmlCannotCarryAreRefused) {
    constexpr struct {
        char16_t unit;
        const char* why;
    } kCases[] = {{0x0000, "NUL"}, {0x0001, "SOH"}, {0x000B, "vertical tab"}, {0x001F, "unit separator"},
                  {0xFFFE, "U+FFFE"}, {0xFFFF, "U+FFFF"}, {0xD800, "lone high surrogate"},
                  {0xDFFF, "lone low surrogate"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const char16_t units[] = {u'a', c.unit, u'b'};
        // The length is passed explicitly because the NUL case would otherwise end the text after
        // its first letter. With plain letters on both sides, the surrogates stay unpaired.
        const TRkPtr<CRkString> bad = CRkString::FromText(std::u16string_view(units, 3));
        const TRkPtr<CRkDict> asValue = CRkDict::Create();
        asValue->SetValueByName(u"k", bad);
        EXPECT_THROW(WritePlist(*asValue), EBadParam);
        // Keys go through the same check as values, so the same text is refused in either
        // position.
        const TRkPtr<CRkDict> asKey = CRkDict::Create();
        asKey->SetValue(bad, Text(u"v"));
        EXPECT_THROW(WritePlist(*asKey), EBadParam);
    }
}

TEST(PlistWriterFailures, NestingStopsWhereTheReaderStops) {
    // The deepest chain the writer accepts has to be readable too. The loop steps down kMaxNesting
    // - 1 times through "d" to reach the dictionary with the leaf, and one more level makes the
    // writer throw.
    const std::string deepest = WritePlist(*NestedDicts(CPropertyListWriter::kMaxNesting));
    TRkPtr<CRkDict> level = ParsePlist(deepest);
    for (int i = 1; i < CPropertyListWriter::kMaxNesting; ++i) {
        ASSERT_TRUE(level);
        level = RkCast<CRkDict>(level->GetValueByName(u"d"));
    }
    ASSERT_TRUE(level);
    EXPECT_EQ(TextAt(*level, u"leaf"), "x");
    EXPECT_THROW(WritePlist(*NestedDicts(CPropertyListWriter::kMaxNesting + 1)), EBadParam);
}

// An output stream that keeps what it is given and counts the calls.
class CCountingOutput final : public CRkObject, public IRkOutputStream {
public:
    static TRkPtr<CCountingOutput> Create() { return RkAdopt(new (std::nothrow) CCountingOutput()); }
    TZelPtr<IZelStream> GetStream() const override { return nullptr; }
    void SetPosition(uint32_t) override {}
    uint32_t GetPosition() const override { return uint32_t(m_bytes.size()); }
    // Returning n reports the whole block as written, so the caller has no remainder to send
    // again.
    uint32_t Write(const void* source, uint32_t n) override {
        ++m_writes;
        m_bytes.append(static_cast<const char*>(source), n);
        return n;
    }
    void Flush() override {}
    uint32_t GetEnd() const override { return uint32_t(m_bytes.size()); }

    int m_writes = 0;
    std::string m_bytes;
};

// The document goes to the stream in one write, byte for byte what the
// memory-stream writer gives.
TEST(PlistWriterBytes, TheDocumentIsHandedOverInOneWrite) {
    const TRkPtr<CRkDict> dict = InsertionOrderDict();
    // Fifty pairs with characters that need escaping give the writer many pieces, which it must
    // gather before handing them over.
    for (int i = 0; i < 50; ++i)
        dict->SetValueByName(Wide("key & " + std::to_string(i)), Text(u"<value>"));
    const TRkPtr<CCountingOutput> output = CCountingOutput::Create();
    CPropertyListWriter::Create(output)->WriteDocument(*dict);
    EXPECT_EQ(output->m_writes, 1);
    EXPECT_EQ(output->m_bytes, WritePlist(*dict));
    // The last pair is looked up as well, to show that the single write reaches the end of the
    // dictionary and that key and value are both escaped.
    EXPECT_NE(output->m_bytes.find("<key>key &amp; 49</key>\r\n\t<string>&lt;value&gt;</string>"), std::string::npos);
}

// The writer counts elements as the reader does: plist, dict, key, array and
// string. One array of 65,532 strings under one key is exactly the cap.
TEST(PlistWriterFailures, ElementsStopWhereTheReaderStops) {
    const auto listOf = [](int count) {
        const TRkPtr<CRkDict> dict = CRkDict::Create();
        const TRkPtr<IVector> list = CVector::CreateEmpty();
        // The same shared empty string is appended each time. Elements are counted per occurrence,
        // so the sharing does not lower the total.
        for (int i = 0; i < count; ++i)
            list->Append(CRkString::GetEmpty());
        dict->SetValueByName(u"a", list);
        return dict;
    };
    const TRkPtr<CRkDict> atCap = ParsePlist(WritePlist(*listOf(65532)));
    ASSERT_TRUE(atCap);
    EXPECT_EQ(RkCast<IVector>(atCap->GetValueByName(u"a"))->GetCount(), 65532);
    const TRkPtr<CCountingOutput> output = CCountingOutput::Create();
    // One string more makes 65,533 + 4 = 65,537 elements, one past the cap. The refusal has to
    // come before the stream is touched, which the write count below confirms.
    EXPECT_THROW(CPropertyListWriter::Create(output)->WriteDocument(*listOf(65533)), EBadParam);
    EXPECT_EQ(output->m_writes, 0) << "a refused document writes nothing";
}

TEST(PlistReaderValues, ScalarsKeepTheirText) {
    // The reader keeps the text of a scalar and does not validate it, so an integer may hold
    // "abc". Literal CR and CRLF arrive as line feeds under XML's line-end rule, while a
    // referenced &#13; stays a carriage return. Comments and CDATA borders do not split the text,
    // and an element inside a string is skipped with its content, leaving "ac".
    constexpr struct {
        const char* element;
        const char* want;
    } kCases[] = {
        {"<integer>20</integer>", "20"},
        {"<integer>abc</integer>", "abc"},
        {"<real>-0.5</real>", "-0.5"},
        {"<bool>false</bool>", "false"},
        {"<string>a &amp; b &lt;c&gt; &quot;d&apos;</string>", "a & b <c> \"d'"},
        {"<string>one\ntwo</string>", "one\ntwo"},
        {"<string>one\r\ntwo\rthree</string>", "one\ntwo\nthree"},
        {"<string>a&#13;b&#x9;c</string>", "a\rb\tc"},
        {"<string>x<!-- note -->y</string>", "xy"},
        {"<string><![CDATA[<raw> & ]]>tail</string>", "<raw> & tail"},
        {"<string>\xC3\xA9\xE2\x82\xAC</string>", "\xC3\xA9\xE2\x82\xAC"},
        {"<string>a<b>skipped</b>c</string>", "ac"},
        {"<string attr=\"1\">  spaced  </string>", "  spaced  "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.element);
        const TRkPtr<CRkDict> dict = ParsePlist(PlistDocument(std::string("<dict><key>k</key>") + c.element + "</dict>"));
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->GetCount(), 1);
        EXPECT_EQ(TextAt(*dict, u"k"), c.want);
    }
}

TEST(PlistReaderValues, SharedStringsComeBackAsThemselves) {
    const TRkPtr<CRkDict> dict = ParsePlist(PlistDocument(
        "<dict><key>t</key><bool>true</bool><key>e</key><string></string><key>s</key><string/></dict>"));
    ASSERT_TRUE(dict);
    // Raw pointers are compared, so equal text is not enough: the reader must return the shared
    // string object itself. The cast brings both sides to the same interface type.
    EXPECT_EQ(dict->GetValueByName(u"t").Get(), static_cast<IRkObject*>(CRkString::GetTrue().Get()));
    EXPECT_TRUE(dict->GetBoolByName(u"t"));
    EXPECT_EQ(dict->GetValueByName(u"e").Get(), static_cast<IRkObject*>(CRkString::GetEmpty().Get()));
    // A self-closing string element gives the same shared object as an empty pair of tags.
    EXPECT_EQ(dict->GetValueByName(u"s").Get(), static_cast<IRkObject*>(CRkString::GetEmpty().Get()));
}

TEST(PlistReaderValues, ByteOrderMarkIsOptional) {
    const std::string plain = PlistDocument("<dict><key>k</key><string>\xC3\xA9</string></dict>");
    for (const std::string& bytes : {plain, "\xEF\xBB\xBF" + plain}) {
        const TRkPtr<CRkDict> dict = ParsePlist(bytes);
        ASSERT_TRUE(dict);
        EXPECT_EQ(TextAt(*dict, u"k"), "\xC3\xA9");
    }
}

TEST(PlistReaderValues, DocumentsWithoutATopLevelDictGiveNull) {
    // These documents are well formed, so the reader answers null instead of throwing. A
    // dictionary counts only as a direct child of a plist root: it is not accepted as the root
    // itself, nor inside an array or an unknown element.
    constexpr const char* kCases[] = {
        "<?xml version=\"1.0\"?><dict><key>k</key><string>v</string></dict>",
        "<?xml version=\"1.0\"?><other><key>k</key></other>",
        "<?xml version=\"1.0\"?><plist version=\"0.9\"></plist>",
        "<?xml version=\"1.0\"?><plist><array><string>v</string></array></plist>",
        "<?xml version=\"1.0\"?><plist><string>v</string></plist>",
        "<?xml version=\"1.0\"?><plist><array><dict><key>k</key><string>v</string></dict></array></plist>",
        "<?xml version=\"1.0\"?><plist><other><dict><key>k</key><string>v</string></dict></other></plist>",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParsePlist(text));
    }
}

TEST(PlistReaderValues, AlternationOfKeysAndValues) {
    // Children of a dict take turns as key and value by position, whatever their element is. In
    // the second case "s" uses up a key turn, "v" is then a value without a key and is dropped,
    // and "k" with "w" forms the only pair. In the fifth, "b" uses up the value turn of "a", so
    // "2" falls on a key turn and nothing is stored. The marker <null> is expected where the key
    // has no text at the top level.
    constexpr struct {
        const char* content;
        const char* why;
        int count;
        const char16_t* key;
        const char* want;
    } kCases[] = {
        {"<key>a</key><string>1</string><key>a</key><string>2</string>", "a repeated key keeps the last value", 1,
         u"a", "2"},
        {"<string>s</string><string>v</string><key>k</key><string>w</string>",
         "a value in key position shifts the turn; the value after it has no key", 1, u"k", "w"},
        {"<key>a</key><string>1</string><other/><string>2</string>",
         "a value after a skipped key position does not reuse the earlier key", 1, u"a", "1"},
        {"<key>a</key><date>x</date><key>b</key><string>2</string>", "an unknown value is skipped", 1, u"b", "2"},
        {"<key>a</key><key>b</key><string>2</string>", "a key in value position shifts the turn", 0, u"b",
         "<null>"},
        {"<key>a</key><dict><key>b</key><string>2</string></dict>", "a nested dict is one value", 1, u"b",
         "<null>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CRkDict> dict = ParsePlist(PlistDocument(std::string("<dict>") + c.content + "</dict>"));
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->GetCount(), c.count);
        EXPECT_EQ(TextAt(*dict, c.key), c.want);
        // A value that lost its key must be dropped, not stored under a null key.
        EXPECT_FALSE(dict->ContainsKey(nullptr));
    }
}

TEST(PlistReaderValues, DictArrayDictComesBackWithScalarsAsStrings) {
    // Mixes scalars, a dictionary inside an array and an empty array, so that one document takes
    // each container through both directions.
    const TRkPtr<CRkDict> source = ParsePlist(PlistDocument(
        "<dict><key>list</key><array><integer>7</integer><dict><key>flag</key><bool>true</bool>"
        "<key>x</key><real>1.5</real></dict><array/></array><key>n</key><integer>3</integer></dict>"));
    ASSERT_TRUE(source);
    const std::string written = WritePlist(*source);
    // The reader kept the scalars as strings, so the writer has only string elements to emit and
    // the original element names are gone.
    EXPECT_EQ(written.find("<integer>"), std::string::npos);
    EXPECT_EQ(written.find("<bool>"), std::string::npos);
    EXPECT_EQ(written.find("<real>"), std::string::npos);

    const TRkPtr<CRkDict> back = ParsePlist(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetCount(), 2);
    // The number is now the text "3"; the typed getters convert it when asked, as they do for the
    // flag and the real below.
    EXPECT_EQ(back->GetLongByName(u"n"), 3);
    const TRkPtr<IVector> list = RkCast<IVector>(back->GetValueByName(u"list"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(Utf8Of(RkCast<CRkString>(list->GetAt(0)).Get()), "7");
    const TRkPtr<CRkDict> inner = RkCast<CRkDict>(list->GetAt(1));
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->GetBoolByName(u"flag"));
    EXPECT_DOUBLE_EQ(inner->GetDoubleByName(u"x"), 1.5);
    const TRkPtr<IVector> empty = RkCast<IVector>(list->GetAt(2));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetCount(), 0);
    // Written once more, the document is the same.
    EXPECT_EQ(WritePlist(*back), WritePlist(*ParsePlist(WritePlist(*back))));
}

TEST(PlistReaderFailures, MalformedDocumentsThrowInternalError) {
    // Each entity from b to f repeats the one before it many times, so a single &f; multiplies its
    // text through five levels from a very short document.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
        "<plist><dict><key>k</key><string>&f;</string></dict></plist>";
    // The byte strings are partly built by helpers at run time, so this table holds std::string
    // and is not constexpr. Its cases break XML syntax or exceed a limit, and both kinds raise the
    // same exception, unlike the well-formed documents of the wrong shape that give null.
    const struct {
        std::string bytes;
        const char* why;
    } kCases[] = {
        {"", "empty"},
        {"\xEF\xBB\xBF", "byte-order mark only"},
        {"<?xml version=\"1.0\"?><plist><dict><key>k</key>", "unterminated"},
        {"<?xml version=\"1.0\"?><plist><dict></plist>", "mismatched end"},
        {PlistDocument("<dict/>") + "junk", "stray text after the document"},
        {"junk" + PlistDocument("<dict/>"), "stray text before the declaration"},
        {PlistDocument("<dict><key>\xFF</key><string>v</string></dict>"), "invalid UTF-8"},
        {PlistDocument("<dict><key>k</key><string>&undefined;</string></dict>"), "undefined entity"},
        {PlistDocument("<dict><key>k</key><string>&#1;</string></dict>"), "reference to a control character"},
        {NestedArraysDocument(CPropertyListReader::kMaxNesting), "nested too deep"},
        // 65,533 strings and the four elements around them: one past 65,536.
        {ArrayOfStringsDocument(65533), "too many elements"},
        // 268,436 * 250 = 67,109,000 bytes of text, past 64 MiB = 67,108,864.
        {ExpandedTextDocument(268436), "entities expand the text past its cap"},
        {laughs, "exponential entity expansion"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(ParsePlist(c.bytes), EInternalError);
    }
}

TEST(PlistReaderFailures, NestingUpToTheLimitParses) {
    // plist, dict and the arrays: exactly the limit.
    const TRkPtr<CRkDict> dict = ParsePlist(NestedArraysDocument(CPropertyListReader::kMaxNesting - 2));
    ASSERT_TRUE(dict);
    EXPECT_TRUE(RkCast<IVector>(dict->GetValueByName(u"a")));
}

TEST(PlistReaderFailures, ElementsUpToTheLimitParse) {
    // 65,532 strings, plist, dict, key and array: 65,536 = 2^16 elements.
    const TRkPtr<CRkDict> dict = ParsePlist(ArrayOfStringsDocument(65532));
    ASSERT_TRUE(dict);
    const TRkPtr<IVector> list = RkCast<IVector>(dict->GetValueByName(u"a"));
    ASSERT_TRUE(list);
    // The count shows that the reader kept the full list at the cap and did not cut it short.
    EXPECT_EQ(list->GetCount(), 65532);
}

TEST(PlistReaderFailures, ExternalEntitiesAreNeverFetched) {
    const CTestFolder folder;
    // The file really exists, so a reader that followed the entity would find it, and its content
    // would show up in the parsed value.
    const std::string secret = folder.WriteFile("secret", "secret text");
    const std::string bytes = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" + secret +
                              "\">]><plist><dict><key>k</key><string>&x;</string></dict></plist>";
    // Two outcomes pass: the document parses without the file's text, or it is refused with
    // EInternalError. A null dictionary or another exception fails the test.
    try {
        const TRkPtr<CRkDict> dict = ParsePlist(bytes);
        ASSERT_TRUE(dict);
        EXPECT_EQ(TextAt(*dict, u"k").find("secret"), std::string::npos);
    } catch (const EInternalError&) {
        // Refusing the document is as good as not fetching.
    }
}

}  // namespace
