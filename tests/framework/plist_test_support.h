/*
 * Helpers that let property-list tests work with plain bytes and UTF-8 text. Bytes go in through
 * PlistDocument and ParsePlist and come out through WritePlist, so a test can compare whole
 * documents as strings. Utf8Of and TextAt turn framework strings into std::string, which makes
 * them comparable with literals and readable in failure messages.
 */
#pragma once

#include <string>
#include <string_view>

#include "framework/containers/dict.h"
#include "framework/files/memory_handle.h"
#include "framework/prefs/plist_reader.h"
#include "framework/prefs/plist_writer.h"
#include "framework/streams/rk_stream.h"
#include "framework/files/zel_memory_streams.h"

// A property-list document around the given content of the plist element.
inline std::string PlistDocument(std::string_view content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plist version=\"0.9\">" + std::string(content) +
           "</plist>\r\n";
}

inline TRkPtr<CRkDict> ParsePlist(std::string_view bytes) {
    CPropertyListReader reader(CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    return reader.Parse();
}

// The writer's bytes for one document.
inline std::string WritePlist(const CRkDict& dict) {
    const TRkPtr<CRkHandle> handle = CRkHandle::Create(16);
    // The handle starts small, so the output stream over it must be able to grow.
    const TZelPtr<CRkZelRkHandleOutputStream> host = CRkZelRkHandleOutputStream::Create(handle, 0, true, 256);
    host->Open(kZelOpenWrite, kZelAccessStream);
    const TRkPtr<CRkOutputStream> stream = CRkOutputStream::CreateFromStream(host.Get(), 0);
    CPropertyListWriter::Create(stream)->WriteDocument(dict);
    // The length comes from the stream's end, so spare room in the handle never reaches the
    // returned string.
    const uint32_t length = stream->GetEnd();
    CRkHandleLock lock(handle);
    return std::string(reinterpret_cast<const char*>(lock.GetBytes()), length);
}

// Encodes each UTF-16 unit by its size: U+00E9 is below 0x800 and gives C3 (0xC0 | 3) and A9 (0x80
// | 0x29). A null pointer gives "<null>", which keeps it apart from an empty string.
inline std::string Utf8Of(const CRkString* text) {
    std::string out;
    if (text == nullptr)
        return "<null>";
    for (char16_t unit : text->View()) {
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

// The stored text under a key, "<null>" when absent or not a string.
inline std::string TextAt(const CRkDict& dict, const char16_t* key) {
    const TRkPtr<CRkString> text = RkCast<CRkString>(dict.GetValueByName(key));
    return Utf8Of(text.Get());
}
