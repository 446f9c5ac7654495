#pragma once

#include "framework/core/object.h"

class CDbDatabase;
class CDbElement;
class CPickInfo;
class IVector;

// Collects the places an edit touched, as pick records, and then makes the
// next render show the change: the renderer's area and the cached images of
// the containers above each touched element are invalidated. The touched
// element itself and the cel are left alone.
class IRkCmdInvalHelper : public virtual IRkObject {
public:
    // Null is ignored.
    virtual void AddToFirstList(TRkPtr<CPickInfo> record) = 0;
    virtual void AddToSecondList(TRkPtr<CPickInfo> record) = 0;
    // The renderer only; no cached image is dropped.
    virtual void InvalidateRenderer(CDbDatabase* database) = 0;
    virtual void InvalidateWithCaches(CDbDatabase* database) = 0;
    // First-list records invalidate the containers that need it (groups and
    // the like, masked elements, elements inside masks); second-list records
    // every level between the element and its cel. rendererSpared and
    // cacheSpared are left out of the renderer and the cache step. A null
    // database does nothing.
    virtual void Invalidate(CDbDatabase* database, bool renderer, bool caches, const CDbElement* rendererSpared,
                            const CDbElement* cacheSpared) = 0;
};

class CRkCmdInvalHelper final : public CRkObject, public IRkCmdInvalHelper {
public:
    // Two empty lists. Throws EOutOfMem.
    static TRkPtr<IRkCmdInvalHelper> Create();

    void AddToFirstList(TRkPtr<CPickInfo> record) override;
    void AddToSecondList(TRkPtr<CPickInfo> record) override;
    void InvalidateRenderer(CDbDatabase* database) override;
    void InvalidateWithCaches(CDbDatabase* database) override;
    void Invalidate(CDbDatabase* database, bool renderer, bool caches, const CDbElement* rendererSpared,
                    const CDbElement* cacheSpared) override;

private:
    CRkCmdInvalHelper();

    TRkPtr<IVector> m_firstList;
    TRkPtr<IVector> m_secondList;
};
