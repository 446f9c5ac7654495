#pragma once

class CDbLookDict;

// What a new document's look libraries receive: the standard fills and one
// effect list for every registered effect kind. Both live in appearance/,
// which installs the hook together with the effect registry; while none is
// installed a new document's libraries stay empty.
class IDbNewDocumentLooks {
public:
    virtual void AddStandardFills(CDbLookDict& fills) = 0;
    virtual void AddMissingEffectLooks(CDbLookDict& effects) = 0;

protected:
    ~IDbNewDocumentLooks() = default;
};

namespace UDbNewDocumentLooks {
// Installs the hook (not owned; null removes it) and answers the one it
// replaces.
IDbNewDocumentLooks* SetHook(IDbNewDocumentLooks* hook) noexcept;
IDbNewDocumentLooks* GetHook() noexcept;
}  // namespace UDbNewDocumentLooks
