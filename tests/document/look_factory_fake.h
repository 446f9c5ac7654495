/*
 * Puts itself in place as the path look factory when constructed and restores the factory it
 * displaced when destroyed. In between, each creation call is counted or recorded and answered
 * with a new fake look, the latest of which stays reachable.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/look/path_look_factory.h"
#include "document/path/path_look_fakes.h"
#include "framework/core/interned_string.h"

// Stands in for the looks subsystem's fill factory while installed: hands
// out fake path looks and records what each creation was asked for.
class CRecordingLookFactory final : public IDbPathLookFactory {
public:
    // Holds copies of the texts, so a record stays readable after the caller's strings are gone.
    struct FillCall {
        std::u16string category;
        std::u16string internalName;
        bool hasUserName;
        uint16_t textureAmount;
        uint8_t stampMode;
        uint8_t flag;
    };

    // Nested recorders must be destroyed in reverse order, or an older factory is put back too
    // early. Copying is deleted because a copy would restore the factory a second time.
    CRecordingLookFactory() : m_previous(UDbPathLooks::SetFactory(this)) {}
    ~CRecordingLookFactory() { UDbPathLooks::SetFactory(m_previous); }
    CRecordingLookFactory(const CRecordingLookFactory&) = delete;
    CRecordingLookFactory& operator=(const CRecordingLookFactory&) = delete;

    TRkPtr<IDbPathLook> CreateSolid() override {
        ++solidCalls;
        lastSolid = CFakePathLook::Create();
        return lastSolid;
    }
    TRkPtr<IDbPathLook> CreateFill(const CRkString* category, const CRkString* internalName,
                                   const CRkString* userName, const CDbStdFillParms& parms,
                                   uint8_t flag) override {
        fillCalls.push_back({Text(category), Text(internalName), userName != nullptr, parms.textureAmount, parms.stampMode,
                             flag});
        lastFill = CFakePathLook::Create();
        return lastFill;
    }

    int32_t solidCalls = 0;
    std::vector<FillCall> fillCalls;
    TRkPtr<CFakePathLook> lastSolid;
    TRkPtr<CFakePathLook> lastFill;

private:
    // A null text becomes an empty one, so a record cannot tell null from empty.
    static std::u16string Text(const CRkString* text) {
        return text ? std::u16string(text->GetText(), size_t(text->GetLength())) : std::u16string();
    }
    IDbPathLookFactory* m_previous;
};
