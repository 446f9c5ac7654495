/*
 * Both ends look the engine up afresh, so an engine replaced in between receives the saved
 * document; an end that finds no engine does nothing. Copying is deleted so that the restore
 * happens once.
 */
#pragma once

#include <utility>

#include "document/database.h"
#include "host/engine.h"

// Puts back the engine's document an import found, whatever happens.
class CCurrentDocumentGuard {
public:
    CCurrentDocumentGuard() {
        if (const TRkPtr<CRkEngine> engine = UEngine::GetEngine())
            m_found = engine->GetCurrentDocument();
    }
    CCurrentDocumentGuard(const CCurrentDocumentGuard&) = delete;
    CCurrentDocumentGuard& operator=(const CCurrentDocumentGuard&) = delete;
    ~CCurrentDocumentGuard() {
        if (const TRkPtr<CRkEngine> engine = UEngine::GetEngine())
            engine->SetCurrentDocument(std::move(m_found));
    }

private:
    TRkPtr<CDbDatabase> m_found;
};
