/*
 * Holds one process-wide hook pointer, which SetHook swaps and GetHook reads, without ever owning
 * it.
 */
#include "document/look/new_document_looks.h"

#include <utility>

namespace {
IDbNewDocumentLooks* g_hook = nullptr;
}  // namespace

IDbNewDocumentLooks* UDbNewDocumentLooks::SetHook(IDbNewDocumentLooks* hook) noexcept {
    return std::exchange(g_hook, hook);
}

IDbNewDocumentLooks* UDbNewDocumentLooks::GetHook() noexcept { return g_hook; }
