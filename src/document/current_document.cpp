#include "document/current_document.h"

#include <utility>

#include "document/database.h"

namespace {

TRkPtr<CDbDatabase>& CurrentDocument() {
    static TRkPtr<CDbDatabase> document;
    return document;
}

}  // namespace

namespace UDbEngine {

TRkPtr<CDbDatabase> GetCurrentDocument() { return CurrentDocument(); }

void SetCurrentDocument(TRkPtr<CDbDatabase> document) { CurrentDocument() = std::move(document); }

}  // namespace UDbEngine
