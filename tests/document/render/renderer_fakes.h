#pragma once

#include <new>
#include <vector>

#include "framework/core/object.h"
#include "document/render/renderer.h"

// Keeps the rectangle of every announcement the renderer makes under
// message id 1.
class CAreaCounter final : public CRkObject, public IObserver {
public:
    static TRkPtr<CAreaCounter> Create() { return RkAdopt(new (std::nothrow) CAreaCounter()); }
    bool Notify(IObservable*, uint32_t) override {
        areas.push_back(CDbRenderer::GetAnnouncedRect());
        return true;
    }
    std::vector<FRect> areas;
};
