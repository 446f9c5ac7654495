// The PNG container over libpng: the flat picture, its resolution and text,
// and the private chunks collected on the way to IEND.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "document/bitmap/image.h"
#include "reader/file_reader.h"

namespace {

constexpr size_t kTextCapacity = 1024;
constexpr double kScreenGamma = 2.2222222222222223;
constexpr uint32_t kDefaultPixelsPerMetre = 2834;

// Handed to libpng as its input pointer. A failure inside the read function
// is kept here while libpng's error path unwinds to the reader.
struct CPngReadRecord {
    CPngChunkFilter* filter;
    std::exception_ptr failure;
};

// Runs one read of the filter with every exception caught; false when one
// was (and is now in the record). Leaves its handlers before libpng's error
// function jumps, so no C++ frame is skipped by the jump.
bool ReadCaught(CPngReadRecord& record, png_bytep data, size_t n) noexcept {
    try {
        record.filter->Read(data, n);
        return true;
    } catch (const EZelErr&) {
        record.failure = std::current_exception();
    } catch (...) {
        record.failure = std::make_exception_ptr(EInternalError());
    }
    return false;
}

void PngReadCallback(png_structp png, png_bytep data, size_t n) {
    auto* record = static_cast<CPngReadRecord*>(png_get_io_ptr(png));
    if (!ReadCaught(*record, data, n))
        png_error(png, "RkPngError");
}

[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void PngWarningCallback(png_structp /*png*/, png_const_charp /*message*/) {}

// One step of libpng work. The jump of libpng's error path lands in
// RunPngStep, which holds no objects; a step holds none across its libpng
// calls either.
using PngStep = void (*)(png_structp png, png_infop info, void* context);

bool RunPngStep(png_structp png, png_infop info, PngStep step, void* context) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    step(png, info, context);
    return true;
}

// The failure the read function kept, or ENotMyType for libpng's own.
[[noreturn]] void ThrowPngFailure(const CPngReadRecord& record) {
    if (record.failure)
        std::rethrow_exception(record.failure);
    throw ENotMyType();
}

void RunOrThrow(png_structp png, png_infop info, const CPngReadRecord& record, PngStep step, void* context) {
    if (!RunPngStep(png, info, step, context))
        ThrowPngFailure(record);
}

// Owns libpng's read and info structures.
class CPngReadStructs {
public:
    explicit CPngReadStructs(CPngReadRecord& record) {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &record, PngErrorCallback, PngWarningCallback);
        if (m_png == nullptr)
            ThrowOutOfMemory();
        m_info = png_create_info_struct(m_png);
        if (m_info == nullptr) {
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            ThrowOutOfMemory();
        }
        png_set_read_fn(m_png, &record, PngReadCallback);
        png_set_sig_bytes(m_png, 0);
        // What libpng inflates of a compressed text or profile chunk.
        png_set_chunk_malloc_max(m_png, kMaxStandardPngChunkBytes);
    }
    ~CPngReadStructs() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    CPngReadStructs(const CPngReadStructs&) = delete;
    CPngReadStructs& operator=(const CPngReadStructs&) = delete;

    png_structp Png() const noexcept { return m_png; }
    png_infop Info() const noexcept { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// Closes the input when the read ends, however it ends.
class CInputOpenGuard {
public:
    explicit CInputOpenGuard(IInputChannel& input) : m_input(input) { m_input.Open(); }
    ~CInputOpenGuard() {
        try {
            m_input.Close();
        } catch (...) {
            // The read's own outcome is what the caller hears about.
        }
    }
    CInputOpenGuard(const CInputOpenGuard&) = delete;
    CInputOpenGuard& operator=(const CInputOpenGuard&) = delete;

private:
    IInputChannel& m_input;
};

void ReadInfoStep(png_structp png, png_infop info, void*) { png_read_info(png, info); }
void UpdateInfoStep(png_structp png, png_infop info, void*) { png_read_update_info(png, info); }
void ReadRowStep(png_structp png, png_infop, void* row) { png_read_row(png, static_cast<png_bytep>(row), nullptr); }
void ReadEndStep(png_structp png, png_infop info, void*) { png_read_end(png, info); }

// Text as the dictionary keeps it: at most size - 1 bytes; CR and LF become
// LF, every other control byte, 0x7F and every byte from 0x80 a space.
void CopyPngText(char* destination, const char* source, size_t size) {
    const size_t length = std::min(std::strlen(source), size - 1);
    for (size_t i = 0; i < length; ++i) {
        const auto byte = uint8_t(source[i]);
        if (byte == '\r' || byte == '\n')
            destination[i] = '\n';
        else if (byte < 0x20 || byte >= 0x7F)
            destination[i] = ' ';
        else
            destination[i] = char(byte);
    }
    destination[length] = '\0';
}

void AddPngText(CRkDict& dictionary, const char* rawKey, const char* rawText) {
    char key[kTextCapacity];
    char value[kTextCapacity];
    CopyPngText(key, rawKey, sizeof key);
    CopyPngText(value, rawText, sizeof value);
    const char* name = std::strcmp(key, "Creation Time") == 0 ? "CreationTime" : key;
    dictionary.SetValue(CRkString::FromNarrow(name), CRkString::FromNarrow(value));
}

// The next NUL-terminated field from at; false when there is no NUL.
bool TakeField(const std::vector<uint8_t>& data, size_t& at, std::string* field) {
    const auto end = std::find(data.begin() + long(at), data.end(), uint8_t(0));
    if (end == data.end())
        return false;
    if (field)
        field->assign(data.begin() + long(at), end);
    at = size_t(end - data.begin()) + 1;
    return true;
}

// The first bytes the dictionary keeps of zlib text; false when they do not
// inflate.
bool InflateText(const uint8_t* data, size_t size, std::string& text) {
    char buffer[kTextCapacity];
    CMemInputChannel memory(data, size);
    CZlibInflateInputChannel inflate(memory);
    int32_t filled = 0;
    try {
        inflate.Open();
        for (int32_t got; filled < int32_t(kTextCapacity) - 1 &&
                          (got = inflate.Read(buffer + filled, int32_t(kTextCapacity) - 1 - filled)) > 0;)
            filled += got;
        inflate.Close();
    } catch (const EDatabaseError&) {
        return false;
    } catch (const EInternalError&) {
        return false;
    }
    text.assign(buffer, size_t(filled));
    return true;
}

}  // namespace

// Text chunks as libpng reads them: a keyword of 1 to 79 bytes; "zTXt"
// compression method 0; "iTXt" a compression flag and method, a language
// tag and a translated keyword before the text. A chunk that breaks these
// rules is passed over.
void CDbFileReader::HandleLateText(uint32_t type, const std::vector<uint8_t>& data) {
    std::string key, text;
    size_t at = 0;
    if (!TakeField(data, at, &key) || key.empty() || key.size() > 79)
        return;
    bool compressed = false;
    if (type == MakePngChunkType("zTXt")) {
        if (at >= data.size() || data[at] != 0)
            return;
        compressed = true;
        ++at;
    } else if (type == MakePngChunkType("iTXt")) {
        if (at + 2 > data.size() || (data[at] != 0 && data[at + 1] != 0))
            return;
        compressed = data[at] != 0;
        at += 2;
        if (!TakeField(data, at, nullptr) || !TakeField(data, at, nullptr))
            return;
    }
    if (compressed) {
        if (!InflateText(data.data() + at, data.size() - at, text))
            return;
    } else {
        text.assign(data.begin() + long(std::min(at, data.size())), data.end());
    }
    m_lateTexts.emplace_back(std::move(key), std::move(text));
}

void CDbFileReader::ResetPngFields(uint32_t optionFlags) {
    CloseObjectStream();
    m_flatImage = nullptr;
    m_textDictionary = nullptr;
    m_streamBuffer.clear();
    m_streamCollected = false;
    m_lateTexts.clear();
    m_tiles.clear();
    m_styleLibrary = nullptr;
    m_effectLibrary = nullptr;
    m_canvasColor = 0x00FFFFFF;
    m_optionFlags = optionFlags;
    m_resolution = 0.0f;
    m_resolutionUnit = 0;
    m_exportOptions = std::make_unique<CDbExportOptions>();
    SetReadLimits(m_limits);
}

void CDbFileReader::ReadPng(uint32_t optionFlags) {
    ResetPngFields(optionFlags);
    CInputOpenGuard open(*m_input);
    CPngChunkFilter filter(*m_input, *this, m_chunkBudget);
    CPngReadRecord record{&filter, nullptr};
    CPngReadStructs structs(record);
    png_structp png = structs.Png();
    png_infop info = structs.Info();

    RunOrThrow(png, info, record, ReadInfoStep, nullptr);
    if (optionFlags != 0 && m_streamCollected) {
        // The flat picture is not needed: the rest of the file is read for
        // its private chunks and to learn it is whole.
        m_textDictionary = ReadPngTextChunks(png, info);
        filter.ReadToEnd();
        for (const auto& [key, text] : m_lateTexts)
            AddPngText(*m_textDictionary, key.c_str(), text.c_str());
        return;
    }
    TRkPtr<CDbImage> image = ReadPngImage(png, info);
    ReadPngResolution(png, info);
    m_canvasColor = 0x00FFFFFF;
    RunOrThrow(png, info, record, ReadEndStep, nullptr);
    // After the end, so that text chunks behind the image data count too.
    m_textDictionary = ReadPngTextChunks(png, info);
    m_flatImage = image;
}

TRkPtr<CDbImage> CDbFileReader::GetFlatImage() const { return m_flatImage; }

TRkPtr<CRkDict> CDbFileReader::GetTextDictionary() const { return m_textDictionary; }

void CDbFileReader::ReadPngResolution(void* pngPointer, void* infoPointer) {
    auto png = static_cast<png_structp>(pngPointer);
    auto info = static_cast<png_infop>(infoPointer);
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    uint32_t perMetre = kDefaultPixelsPerMetre;
    // Unit 0 gives only the aspect ratio, and 0 pixels per metre nothing.
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER && x != 0)
        perMetre = x;
    m_resolution = float(double(perMetre) * 0.01);
    m_resolutionUnit = 1;
}

TRkPtr<CDbImage> CDbFileReader::ReadPngImage(void* pngPointer, void* infoPointer) {
    auto png = static_cast<png_structp>(pngPointer);
    auto info = static_cast<png_infop>(infoPointer);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // libpng caps the sides at 1,000,000; the product is checked before
    // anything is allocated for it.
    m_pixelBudget.Charge(uint64_t(width) * height * 4);

    m_exportOptions->format = CDbExportOptions::kFormatAlphaPalette;
    if (!(depth == 8 && colourType == PNG_COLOR_TYPE_RGB_ALPHA)) {
        if (depth == 16)
            png_set_strip_16(png);
        else if (depth < 8)
            png_set_packing(png);
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY ||
        colourType == PNG_COLOR_TYPE_GRAY_ALPHA || hasTransparency)
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);

    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0) {
            count = std::min(count, int(CDbExportOptions::kPaletteSize));
            for (int i = 0; i < count; ++i)
                m_exportOptions->colors[i] = 0xFF000000u | uint32_t(palette[i].red) << 16 |
                                             uint32_t(palette[i].green) << 8 | palette[i].blue;
            m_exportOptions->paletteCount = int16_t(count);
        }
        m_exportOptions->colorMode = 0;
        m_exportOptions->paletteType = CDbExportOptions::kPaletteCustom;
        m_exportOptions->ChoosePaletteFromColors();
    } else {
        m_exportOptions->colorMode = 2;
    }

    // Without published preferences the embedded default (false) decides,
    // so a file gives the same pixels with or without an engine.
    double fileGamma = 0.0;
    if (!UPrefs::GetLiveBool(PrefKey(kPrefIgnorePNGGammaOnRead), false) && png_get_gAMA(png, info, &fileGamma) != 0 &&
        fileGamma >= 0.2 && fileGamma < 5.0)
        png_set_gamma(png, kScreenGamma, fileGamma);

    png_set_bgr(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    CPngReadRecord& record = *static_cast<CPngReadRecord*>(png_get_io_ptr(png));
    RunOrThrow(png, info, record, UpdateInfoStep, nullptr);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        throw EInternalError();

    const IRect bounds = {0, 0, int32_t(width), int32_t(height)};
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, 0x00FFFFFF);
    std::vector<uint32_t> row(width);
    const uint32_t rowBytes = width * 4;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            const IRect line = {0, int32_t(y), int32_t(width), int32_t(y) + 1};
            // Later passes of an interlaced image fill in a row libpng
            // expects to hold the earlier ones.
            if (passes > 1)
                image->CopyPixelsOut(line, row.data(), rowBytes);
            RunOrThrow(png, info, record, ReadRowStep, row.data());
            image->WritePixels(line, row.data(), rowBytes);
        }
    return image;
}

TRkPtr<CRkDict> CDbFileReader::ReadPngTextChunks(void* pngPointer, void* infoPointer) {
    auto png = static_cast<png_structp>(pngPointer);
    auto info = static_cast<png_infop>(infoPointer);
    TRkPtr<CRkDict> dictionary = CRkDict::Create();
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        AddPngText(*dictionary, texts[i].key ? texts[i].key : "", texts[i].text ? texts[i].text : "");
    return dictionary;
}

void CDbFileReader::OpenCollectedObjectStream() {
    if (!m_streamCollected)
        throw EInternalError();
    CloseObjectStream();
    auto memory = std::make_unique<CMemInputChannel>(m_streamBuffer.data(), m_streamBuffer.size());
    auto inflate = std::make_unique<CZlibInflateInputChannel>(*memory, CDbObjectStream::kInflateWindowSize);
    OpenObjectStream(*inflate, m_tiles, m_optionFlags);
    m_streamMemory = std::move(memory);
    m_streamInflate = std::move(inflate);
}
