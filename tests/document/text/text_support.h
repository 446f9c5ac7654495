/*
 * Gives the text tests a recording subclass, style changes that set one attribute, and wrappers
 * that append, type over the selection, read codes back and build a ready text. The wrappers pass
 * each string as pointer plus length, so tests can compare whole strings.
 */
#pragma once

#include <new>
#include <string>

#include "document/text/text.h"
#include "document/path/path.h"

// A text that counts its invalidations and can pretend a layout ran, so
// tests see when the layout is dropped.
class CRecordingText final : public CDbText {
public:
    static TRkPtr<CRecordingText> Create() {
        TRkPtr<CRecordingText> text = RkAdopt(new (std::nothrow) CRecordingText());
        text->SetDefaultPathAttributes(false);
        return text;
    }
    void Invalidate(uint32_t flags) override {
        // The base still handles the call, so recording leaves the behaviour as it is.
        ++invalidations;
        lastFlags = flags;
        CDbText::Invalidate(flags);
    }
    void PretendLaidOut() { MarkLayoutValid(); }

    int invalidations = 0;
    uint32_t lastFlags = 0;
};

inline CTextStyle BoldChange(bool bold) {
    CTextStyle change;
    change.SetBold(bold);
    return change;
}

inline CTextStyle ColorChange(uint32_t color) {
    CTextStyle change;
    change.SetFillColor(color);
    return change;
}

inline void Append(CDbText& text, const std::u16string& units, const CTextStyle& change = CTextStyle()) {
    text.AppendRun(units.c_str(), uint32_t(units.size()), change);
}

inline void Type(CDbText& text, const std::u16string& units) {
    text.ReplaceSelection(units.c_str(), uint32_t(units.size()));
}

inline std::u16string CodesOf(const CDbText& text) {
    std::u16string codes(text.GetCharCount(), u'\0');
    uint32_t copied = 0;
    // The string is cut to the count CopyCodes reports, so a short copy shows as a wrong length
    // and not as trailing zeros.
    text.CopyCodes(codes.data(), 0, text.GetCharCount(), &copied);
    codes.resize(copied);
    return codes;
}

// A text in the box (0, 0, width, 100) whose whole-text style has the face,
// size and justification given.
inline TRkPtr<CDbText> MakeText(const std::u16string& units, float width, const char16_t* face = u"DejaVu Sans",
                                double size = 12.0, int32_t justification = 0) {
    const FRect box = {0, 0, width, 100};
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    // Record 0 can be reached while the text is empty. It is set before Append so the new
    // characters resolve to it.
    CTextStyle& style = text->StyleRecordAt(0);
    style.SetFontName(CRkString::FromText(face));
    style.SetPointSize(size);
    style.SetJustification(justification);
    Append(*text, units);
    return text;
}
