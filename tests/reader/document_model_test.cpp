// The reader against an independent model of the document format: each
// case of data/document_model/expectations.txt (made from the model's
// cases.json by make_expectations.py) is read and its tree flattened into
// the same "path = value" lines.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "document/bitmap/image.h"
#include "document/export/export_options.h"
#include "document/export_options_holder.h"
#include "document/frame_info.h"
#include "document/group.h"
#include "document/master.h"
#include "framework/containers/unique_name.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"
#include "reader/document_read_support.h"

namespace {

// One case as read from the file. The stream is the plain object stream, not a PNG, and tiles are
// handed over beside it by id. The prefixes in ignores are removed from the reader's lines but not
// from expected, so expected must not contain such lines itself.
struct ModelCase {
    std::string name;
    uint32_t flags = 0;
    std::vector<uint8_t> stream;
    CDbTileMap tiles;
    std::vector<std::string> ignores;
    std::vector<std::string> expected;
};

// Two digits make one byte, so "0aff" gives 0x0A and 0xFF; a single digit left at the end is
// dropped. std::stoul throws on text that does not start with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Builds a stored tile from hex values. A tile always has 65,536 bytes and starts as zeros, so a
// case lists just its leading values. At most 65,536 values fit in a byte tile and 16,384 in the
// other kind.
TRkPtr<CDbStoredTile> ModelTile(std::istringstream& values, bool byteTile) {
    std::vector<uint8_t> content(65536, 0);
    size_t at = 0;
    for (std::string value; values >> value;) {
        const uint32_t v = uint32_t(std::stoul(value, nullptr, 16));
        if (byteTile) {
            content[at++] = uint8_t(v);
        } else {
            // Four-byte values are laid down with the highest byte first, whatever the machine's
            // own order: 0x11223344 becomes 11 22 33 44.
            for (int shift = 24; shift >= 0; shift -= 8)
                content[at++] = uint8_t(v >> shift);
        }
    }
    // compressBound gives the largest size the result can have. compress2 then sets size to the
    // real length, and the buffer is cut to it so that no unused bytes enter the tile.
    uLongf size = compressBound(uLong(content.size()));
    std::vector<uint8_t> compressed(size);
    compress2(compressed.data(), &size, content.data(), uLong(content.size()), 6);
    compressed.resize(size);
    return CDbStoredTile::Create(byteTile, std::move(compressed));
}

// Reads the file line by line, with the first word deciding what a line means. A case is collected
// in current and stored at its "end" line; a line with an unknown first word is taken as an
// expected "path = value" line. The streams of "truncate" lines go to truncated and belong to no
// case. A file that cannot be opened gives an empty list, which both tests catch.
std::vector<ModelCase> LoadCases(std::vector<std::string>* truncated = nullptr) {
    std::ifstream file(LARKSPIRE_DOCUMENT_MODEL_CASES);
    std::vector<ModelCase> cases;
    ModelCase current;
    for (std::string line; std::getline(file, line);) {
        // For a line without a space, find returns npos and the whole line becomes the word; rest
        // is then empty.
        const auto word = line.substr(0, line.find(' '));
        const auto rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "case") {
            // Starting from a fresh object keeps tiles, ignores and expected lines of the case
            // before out of this one.
            current = ModelCase{};
            current.name = rest;
        } else if (word == "flags") {
            current.flags = uint32_t(std::stoul(rest, nullptr, 16));
        } else if (word == "stream") {
            current.stream = FromHex(rest);
        } else if (word == "tile") {
            std::istringstream values(rest);
            int32_t id = 0, flags = 0;
            values >> id >> flags;
            // The lowest bit of the flags chooses one byte per value. Id and flags are read as
            // decimal, the values after them as hex.
            current.tiles[id] = ModelTile(values, (flags & 1) != 0);
        } else if (word == "ignore") {
            current.ignores.push_back(rest);
        } else if (word == "truncate") {
            if (truncated)
                truncated->push_back(rest);
        } else if (word == "end") {
            cases.push_back(current);
        } else if (!line.empty()) {
            current.expected.push_back(line);
        }
    }
    return cases;
}

// The reader's tree in the model's lines.
class CTreeLines {
public:
    // Lines stand in the order of the walk, which carries no meaning, since ReadCase sorts them
    // before they are compared.
    std::vector<std::string> lines;

    void Add(const std::string& path, const std::string& value) { lines.push_back(path + " = " + value); }
    static std::string Bool(bool value) { return value ? "true" : "false"; }
    // Pads with zeros to at least the given digits, so Hex(0x1F, 8) is "0x0000001F". The text must
    // match the model's letter for letter, capitals included.
    static std::string Hex(uint32_t value, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%0*X", digits, value);
        return text;
    }
    // %g keeps six significant digits and drops trailing zeros: 100.0 becomes "100" and 1.5 stays
    // "1.5". Differences beyond the sixth digit do not show in a comparison.
    static std::string Real(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    // A missing string gives "null" and an empty one gives nothing, so the two stay apart. Each
    // UTF-16 unit is narrowed to one char, which keeps ASCII text exact.
    static std::string String(const TRkPtr<CRkString>& text) {
        if (!text)
            return "null";
        std::string out;
        for (char16_t unit : std::u16string(text->GetText(), size_t(text->GetLength())))
            out.push_back(char(unit));
        return out;
    }

    // Writes the position, the size and then the values row by row from the top, with right and
    // bottom exclusive. A mask of 2 x 3 at 5 6 gives six two-digit values.
    void Mask(const std::string& path, const TRkPtr<CDbMask>& mask) {
        if (!mask) {
            Add(path, "null");
            return;
        }
        const IRect bounds = mask->GetBounds();
        Add(path + ".at", std::to_string(bounds.left) + " " + std::to_string(bounds.top));
        Add(path + ".size", std::to_string(bounds.right - bounds.left) + " " + std::to_string(bounds.bottom - bounds.top));
        std::string values;
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                uint8_t value = 0;
                // Asking for one pixel at a time needs just one byte of room and does not depend
                // on how the mask lays out its rows.
                mask->GetValues(IRect{x, y, x + 1, y + 1}, &value, 1);
                char text[4];
                std::snprintf(text, sizeof text, "%02X", value);
                values += (values.empty() ? "" : " ") + std::string(text);
            }
        Add(path + ".values", values);
    }

    // Flattens an element and calls itself for a group's children and for the mask, so nested
    // paths grow like "children[0].children[1]". A class that is neither image nor group still
    // gets its common lines, with the kind "other".
    void Element(const std::string& path, CDbElement& element) {
        const auto* image = dynamic_cast<const CDbImage*>(&element);
        const auto* group = dynamic_cast<const CDbGroup*>(&element);
        Add(path + ".kind", image ? "bitmap" : group ? "group" : "other");
        Add(path + ".visible", Bool(element.IsVisible()));
        Add(path + ".blend", std::to_string(element.GetBlendMode()));
        Add(path + ".opacity", std::to_string(element.GetOpacity()));
        Add(path + ".name", String(element.GetName()));
        if (image) {
            const IRect r = image->GetPixelBounds();
            Add(path + ".rect", std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                                    " " + std::to_string(r.bottom));
            std::string rows;
            for (int32_t y = r.top; y < r.bottom; ++y) {
                // Rows are parted by " / " and pixels by a blank, so the shape of the image can be
                // read from the line, for example "FF000000 FFFFFFFF / 00000000 FF112233".
                rows += y == r.top ? "" : " / ";
                for (int32_t x = r.left; x < r.right; ++x) {
                    char text[12];
                    std::snprintf(text, sizeof text, "%s%08X", x == r.left ? "" : " ", image->GetPixel(x, y));
                    rows += text;
                }
            }
            Add(path + ".pixels", rows);
        }
        if (group) {
            const TRkPtr<IVector> children = group->GetChildren();
            Add(path + ".children.count", std::to_string(children->GetCount()));
            for (int32_t i = 0; i < children->GetCount(); ++i)
                Element(path + ".children[" + std::to_string(i) + "]", *RkCast<CDbElement>(children->GetAt(i)));
        }
        // An element without a mask writes neither mask line, so a mask that the model does not
        // expect shows up as extra lines.
        if (TRkPtr<CDbElement> mask = element.GetMask()) {
            Element(path + ".mask", *mask);
            Add(path + ".mask_flags", Hex(element.GetMaskFlags(), 2));
        }
    }

    // Visibility is written as one value per frame, while the cels are counted on their own,
    // because a layer need not hold as many cels as it has frames.
    void Layer(const std::string& path, CDbLayer& layer) {
        Add(path + ".name", String(layer.GetName()));
        Add(path + ".kind", std::to_string(layer.GetKind()));
        Add(path + ".per_frame", Bool(layer.IsCelPerFrame()));
        Add(path + ".blend", std::to_string(layer.GetBlendMode()));
        Add(path + ".opacity", std::to_string(layer.GetOpacity()));
        Add(path + ".expanded", Bool(layer.IsExpanded()));
        Add(path + ".frame_count", std::to_string(layer.GetFrameCount()));
        std::string visible;
        for (int32_t i = 0; i < layer.GetFrameCount(); ++i)
            visible += (i ? " " : "") + Bool(layer.IsVisibleInFrame(i));
        Add(path + ".visible", visible);
        Add(path + ".cels.count", std::to_string(layer.GetCelCount()));
        for (int32_t i = 0; i < layer.GetCelCount(); ++i) {
            const std::string cel = path + ".cels[" + std::to_string(i) + "]";
            const TRkPtr<IVector> elements = layer.GetCel(i)->GetChildren();
            Add(cel + ".locked", Bool(layer.GetCel(i)->IsLocked()));
            Add(cel + ".elements.count", std::to_string(elements->GetCount()));
            for (int32_t j = 0; j < elements->GetCount(); ++j)
                Element(cel + ".elements[" + std::to_string(j) + "]", *RkCast<CDbElement>(elements->GetAt(j)));
        }
    }

    // The prefix is empty for the root and ends in a dot for a master, such as "masters[0].", so
    // both share this code and the same path endings.
    void Grid(const std::string& prefix, const CDbRootElem& root) {
        FPoint origin, spacing;
        uint32_t colour = 0;
        root.GetGrid(&origin, &spacing, &colour);
        Add(prefix + "grid.origin", Real(origin.x) + " " + Real(origin.y));
        Add(prefix + "grid.spacing", Real(spacing.x) + " " + Real(spacing.y));
        Add(prefix + "grid.colour", Hex(colour, 8));
        uint8_t guideFlag = 0;
        uint32_t guideWord = 0;
        root.GetGuideSettings(&guideFlag, &guideWord);
        Add(prefix + "guide_settings", std::to_string(guideFlag) + " " + std::to_string(guideWord));
    }

    void Export(const std::string& path, const CDbExportOptions& options) {
        Add(path + ".FLPi", std::to_string(options.loopCount));
        Add(path + ".format", std::to_string(options.format));
        Add(path + ".jpeg_quality", std::to_string(options.jpegQuality));
        // A null list is written as "null" and not as a count of 0, so the model has to tell the
        // two apart as well.
        if (!options.frameList) {
            Add(path + ".frame_list", "null");
            return;
        }
        Add(path + ".frame_list.count", std::to_string(options.frameList->GetCount()));
        for (int32_t i = 0; i < options.frameList->GetCount(); ++i) {
            const auto frame = RkCast<CDbFrameInfo>(options.frameList->GetAt(i));
            const std::string item = path + ".frame_list[" + std::to_string(i) + "]";
            Add(item + ".delay", std::to_string(frame->GetDelay()));
            Add(item + ".disposal", std::to_string(frame->GetDisposal()));
            Add(item + ".included", Bool(frame->GetIncluded() != 0));
            Add(item + ".name", String(frame->GetName()));
        }
    }

    void Layers(const std::string& prefix, const CDbRootElem& root) {
        Add(prefix + "layers.count", std::to_string(root.GetLayerCount()));
        for (int32_t i = 0; i < root.GetLayerCount(); ++i)
            Layer(prefix + "layers[" + std::to_string(i) + "]", *root.GetLayerAt(i));
    }

    // A master is a root element with more to it, so Grid and Layers are used as for the
    // document's root. Both unique names are written by id, which gives plain numbers to compare
    // instead of pointers.
    void Master(const std::string& path, CDbMaster& master) {
        const std::string p = path + ".";
        Add(p + "name", String(master.GetName()));
        Add(p + "kind", std::to_string(master.GetKind()));
        Add(p + "unique_name", std::to_string(CUniqueName::GetId(master.GetUniqueName().Get())));
        Add(p + "second_unique_name", std::to_string(CUniqueName::GetId(master.GetLinkName().Get())));
        Add(p + "point", Real(master.GetPair().x) + " " + Real(master.GetPair().y));
        Add(p + "flag", std::to_string(master.GetFlag()));
        Add(p + "LFNs", String(master.GetLinkText()));
        Add(p + "LUTs", String(master.GetTimeStamp()));
        Add(p + "frame_count", std::to_string(master.GetFrameCount()));
        Add(p + "canvas_colour", Hex(master.GetCanvasColor(), 8));
        Add(p + "onion_skin", std::to_string(master.GetOnionSkinBefore()) + " " + std::to_string(master.GetOnionSkinAfter()));
        Grid(p, master);
        Layers(p, master);
        const TRkPtr<IVector> behaviors = master.GetBehaviors();
        // Behaviours are compared by their number, not their content, and a missing list differs
        // from an empty one.
        Add(p + "behaviours", behaviors ? "count " + std::to_string(behaviors->GetCount()) : "null");
        CDbMasterInfo info;
        master.CopyInfoTo(&info);
        // The first slot stands for the whole set: when it is null none are written, otherwise the
        // loop uses each of the kSlotCount slots without a further check.
        if (!info.exportSlots[0]) {
            Add(p + "export_slots", "null");
        } else {
            Add(p + "export_slots.count", std::to_string(CDbMasterInfo::kSlotCount));
            for (int32_t i = 0; i < CDbMasterInfo::kSlotCount; ++i) {
                CDbExportOptions options;
                info.exportSlots[i]->GetOptions(options);
                Export(p + "export_slots[" + std::to_string(i) + "]", options);
            }
        }
        // The position in this table is the index into info.texts, so the tags must keep the order
        // of that array, and kTextCount must not exceed the five names.
        const char* texts[] = {"INMs", "A2Ts", "ALTs", "FILs", "MSGs"};
        for (int32_t i = 0; i < CDbMasterInfo::kTextCount; ++i)
            Add(p + "strings." + texts[i], String(info.texts[i]));
        // The flags are written as true or false, so any value other than zero counts as set.
        const DbMasterFlags flags = master.GetFlags();
        Add(p + "flag_bytes.ATSb", Bool(flags.automaticSlice != 0));
        Add(p + "flag_bytes.IDSb", Bool(flags.storedFlag1 != 0));
        Add(p + "flag_bytes.DVLb", Bool(flags.exclusive != 0));
        Add(p + "flag_bytes.IODb", Bool(flags.storedFlag2 != 0));
    }

    void Root(const CDbDatabase& document) {
        const TRkPtr<CDbRootElem> root = document.GetRoot();
        const FRect canvas = root->GetCanvasRect();
        Add("canvas", Real(canvas.left) + " " + Real(canvas.top) + " " + Real(canvas.right) + " " + Real(canvas.bottom));
        Add("resolution", Real(root->GetResolution().value) + " " + std::to_string(root->GetResolution().units));
        Add("canvas_colour", Hex(root->GetCanvasColor(), 8));
        Add("frame_count", std::to_string(root->GetFrameCount()));
        Add("onion_skin", std::to_string(root->GetOnionSkinBefore()) + " " + std::to_string(root->GetOnionSkinAfter()));
        Grid("", *root);
        const TRkPtr<CUniqueName> unique = root->GetRootUniqueName();
        Add("unique_name", unique ? std::to_string(CUniqueName::GetId(unique.Get())) : "null");
        CDbExportOptions options;
        document.GetExportSlot(0)->GetOptions(options);
        Export("export_slot0", options);
        Add("export_folder", String(root->GetExportFolder()));
        Add("export_file", String(root->GetExportFileName()));
        Mask("selective_jpeg_mask", root->GetSelectiveJpegMask());
        Mask("stored_mask", root->GetStoredMask());
        Layers("", *root);
        const TRkPtr<IVector> masters = root->GetMasters();
        // A null list of masters is written as a count of 0, so unlike other lists here it is not
        // told apart from an empty one; the loop checks the pointer again for that reason.
        Add("masters.count", std::to_string(masters ? masters->GetCount() : 0));
        for (int32_t i = 0; masters && i < masters->GetCount(); ++i)
            Master("masters[" + std::to_string(i) + "]", *RkCast<CDbMaster>(masters->GetAt(i)));
    }
};

// Runs one case through the reader and returns sorted lines ready to compare. The stream is opened
// directly, without a PNG around it, and the library passes asked for in the flags run before the
// root is read. The channel is declared before the reader that uses it, so it is destroyed after
// it.
std::vector<std::string> ReadCase(const ModelCase& c) {
    CMemInputChannel memory(c.stream.data(), c.stream.size());
    CDbFileReader reader(memory);
    CTreeLines tree;
    try {
        reader.OpenObjectStream(memory, c.tiles, c.flags);
        if ((c.flags & CDbFileReader::kReadStyleLibrary) != 0)
            reader.ReadStyleLibrary();
        if ((c.flags & CDbFileReader::kReadEffectLibrary) != 0)
            reader.ReadEffectLibrary();
        const TRkPtr<CDbDatabase> document = reader.ReadRoot(nullptr);
        tree.Root(*document);
    } catch (const EZelErr& error) {
        // Assigning replaces whatever lines were there, so a failed case consists of its error
        // code alone and has to match a single "error = " line.
        tree.lines = {"error = " + CTreeLines::Hex(error.GetCode(), 8)};
    }
    std::vector<std::string> kept;
    for (const std::string& line : tree.lines)
        if (std::none_of(c.ignores.begin(), c.ignores.end(),
                         [&](const std::string& prefix) { return line.rfind(prefix, 0) == 0; }))
            kept.push_back(line);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Where the reader answers otherwise than the model, on purpose.
const std::map<std::string, std::string> kDeliberate = {
    {"bitmap with the wrong tile count is dropped silently",
     "a bitmap whose tiles do not fill its grid fails the read (decided with the tiled bitmaps)"},
    {"EXPv and EXSv with a body frame list: EXSv record in slot 0 with the body's frames",
     "the database cuts an installed frame list to the document's frames (one here)"},
};

// Both lists must be sorted, as std::set_difference needs it. One changed value appears twice, as
// a line of the model and a line of the reader; equal lists give an empty text.
std::string Difference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::string out;
    for (const auto& line : missing)
        out += "  model:  " + line + "\n";
    for (const auto& line : extra)
        out += "  reader: " + line + "\n";
    return out;
}

// Cases whose cels hold symbol instances: the instance element comes with
// the instance reader, so only the masters are compared, without their
// layers.
const std::set<std::string> kWaitsForInstances = {
    "inline master in a cel: 1 master, 1 instance",
    "two inline masters: names made unique",
    "master with an inline master inside: inner registered first",
};

// Keeps "masters.count" and "masters[0].name" but drops "masters[0].layers.count" and what lies
// below the layers. The order is unchanged, so sorted input stays sorted for Difference.
std::vector<std::string> MasterLinesOnly(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("masters", 0) == 0 && line.find(".layers") == std::string::npos)
            kept.push_back(line);
    return kept;
}

// The string ids the model writes as "@N".
class CModelStrings {
public:
    // Each id gets its own number as text, 10511 becoming "@10511", so a name the reader takes
    // from the resources shows which string it asked for. The object has to live as long as the
    // reads that need these strings.
    CModelStrings() {
        for (uint32_t id : {10511u, 10512u, 10513u, 11041u}) {
            const std::string text = "@" + std::to_string(id);
            m_strings.AddString(id, std::u16string(text.begin(), text.end()));
        }
        m_scope = std::make_unique<CRkResourceModuleScope>(m_strings);
    }

private:
    // Declared before the scope that refers to it: members are destroyed in reverse order, so the
    // scope ends while the strings still exist.
    CRkResourceModule m_strings;
    std::unique_ptr<CRkResourceModuleScope> m_scope;
};

// The default of the embedded preferences, which the model takes.
class CExpandedByDefault {
public:
    CExpandedByDefault() {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetBoolByName(u"LayersExpandedByDefault", true);
        UPrefs::SetLivePrefs(prefs);
    }
    // Takes the preferences away again so that tests run later in the same process do not inherit
    // them.
    ~CExpandedByDefault() { UPrefs::SetLivePrefs(nullptr); }
};

// Compares the reader's lines with the model's for each case, apart from the two lists above:
// cases waiting for instances are compared by their masters, and deliberate differences must
// really differ.
TEST(DocumentModel, EveryCaseReadsAsTheModelSays) {
    // Both helpers must exist before the first ReadCase call, because the preference and the
    // strings affect the lines it returns.
    CExpandedByDefault prefs;
    CModelStrings strings;
    const std::vector<ModelCase> cases = LoadCases();
    // Without a lower bound, a missing or cut expectations file would let the loop run over little
    // or nothing and the test would pass.
    ASSERT_GE(cases.size(), 100u);
    int compared = 0;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> got = ReadCase(c);
        std::vector<std::string> want = c.expected;
        // ReadCase returns sorted lines, so the expected ones need the same order for the
        // comparison and for Difference.
        std::sort(want.begin(), want.end());
        if (kWaitsForInstances.count(c.name) != 0) {
            EXPECT_EQ(MasterLinesOnly(got), MasterLinesOnly(want)) << Difference(MasterLinesOnly(want), MasterLinesOnly(got));
            continue;
        }
        if (const auto deliberate = kDeliberate.find(c.name); deliberate != kDeliberate.end()) {
            // Turned round on purpose: the test fails once reader and model agree, so an entry
            // that is no longer needed cannot stay unnoticed.
            EXPECT_NE(got, want) << deliberate->second << " (the model now agrees: drop the entry)";
            continue;
        }
        EXPECT_EQ(got, want) << Difference(want, got);
        ++compared;
    }
    // Counts full comparisons alone, so moving many cases into the two lists of exceptions makes
    // the test fail.
    EXPECT_GE(compared, 90);
}

// Cuts a stream at each length from 0 to one byte short of the whole and expects the same error
// each time, so no cut may pass as a smaller valid document. The full length is left out, as it is
// no proper prefix.
TEST(DocumentModel, EveryProperPrefixOfALayeredStreamFails) {
    std::vector<std::string> truncated;
    const std::vector<ModelCase> cases = LoadCases(&truncated);
    ASSERT_FALSE(truncated.empty());
    for (const std::string& hex : truncated) {
        const std::vector<uint8_t> stream = FromHex(hex);
        ModelCase cut;
        // The case has no tiles and no ignores, and asks for the body alone, so no line is
        // filtered out before the comparison.
        cut.flags = CDbFileReader::kReadForHosts;
        for (size_t length = 0; length < stream.size(); ++length) {
            cut.stream.assign(stream.begin(), stream.begin() + long(length));
            const std::vector<std::string> got = ReadCase(cut);
            // ASSERT ends the test at the first cut that does not fail as expected, and the
            // message gives its length; going on could repeat the same failure for thousands of
            // lengths.
            ASSERT_EQ(got, std::vector<std::string>{"error = 0x80041412"}) << "cut at " << length;
        }
    }
}

}  // namespace
