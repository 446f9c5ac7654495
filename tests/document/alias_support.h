/*
 * Builds the masters, instances and drawing counters that the alias tests work with. FramesMaster
 * fills a master with solids that all add to the fixture's one draw counter, and Bound attaches an
 * instance to a master directly, without a database. MakeCurrent then publishes the root as the
 * current document, which a test needs before an instance can find its start frame. Teardown
 * withdraws that document again, so it does not reach the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "document/alias.h"
#include "document/behavior.h"
#include "document/bitmap/image.h"
#include "document/current_document.h"
#include "document/database.h"
#include "document/master_support.h"
#include "document/render_fakes.h"
#include "framework/geometry/matrix.h"
#include "raster/compositing_tables.h"

constexpr uint32_t kAliasRed = 0xFFFF0000;
constexpr uint32_t kAliasBlue = 0xFF0000FF;

// A solid rectangle that counts the times it is drawn and can fail while
// drawing; moves through translations as vector content does.
class CCountingSolid final : public CSolidElement {
public:
    static TRkPtr<CCountingSolid> Create(const IRect& rect, uint32_t colour, int* draws) {
        return RkAdopt(new (std::nothrow) CCountingSolid(rect, colour, draws));
    }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t) const override {
        IRect moved = rect;
        // Only the translation is applied, and the cast cuts it toward zero: a move by 2.9 shifts
        // the rectangle by 2. Scale and rotation in the matrix are dropped.
        if (matrix)
            moved = {rect.left + int32_t(matrix->m20), rect.top + int32_t(matrix->m21),
                     rect.right + int32_t(matrix->m20), rect.bottom + int32_t(matrix->m21)};
        TRkPtr<CCountingSolid> copy = Create(moved, colour, m_draws);
        // The clone shares the counter and the callback, so drawing a clone counts like drawing
        // the original.
        copy->onDraw = onDraw;
        return copy;
    }
    // The count goes up before onDraw runs, so a draw that onDraw ends by throwing is still
    // counted.
    void Render(CRenderParams& params) override {
        if (m_draws)
            ++*m_draws;
        if (onDraw)
            onDraw();
        CSolidElement::Render(params);
    }
    std::function<void()> onDraw;

private:
    CCountingSolid(const IRect& r, uint32_t c, int* draws) : CSolidElement(r, c), m_draws(draws) {}
    // Not owned and may be null; otherwise it must outlive this solid and its clones, which hold
    // the same pointer.
    int* m_draws;
};

// A behaviour that only clones itself.
class CAliasBehavior final : public CDbBehavior {
public:
    static TRkPtr<CAliasBehavior> Create(int32_t frame) { return RkAdopt(new (std::nothrow) CAliasBehavior(frame)); }
    TRkPtr<CDbBehavior> Clone() const override { return Create(m_frame); }
    int32_t GetFrameNumber() const override { return m_frame; }

private:
    explicit CAliasBehavior(int32_t frame) : m_frame(frame) {}
    int32_t m_frame;
};

// A document root with listed masters, and instances bound to them.
class AliasFixture : public MasterFixture {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    void TearDown() override {
        UDbEngine::SetCurrentDocument(nullptr);
        MasterFixture::TearDown();
    }

    TRkPtr<CDbMaster> MasterAt(int32_t kind, FPoint origin) {
        TRkPtr<CDbMaster> master = CDbMaster::Create(m_root.Get(), NewUniqueName(), kind, &origin, nullptr, 1,
                                                     nullptr, nullptr, GetUniqueName(0));
        m_root->GetMasters()->Append(master);
        return master;
    }
    // A master whose frame k holds one solid of colours[k] over rect.
    TRkPtr<CDbMaster> FramesMaster(int32_t kind, std::initializer_list<uint32_t> colours, const IRect& rect,
                                   FPoint origin = {0, 0}) {
        TRkPtr<CDbMaster> master = MasterAt(kind, origin);
        int32_t frame = 0;
        // The k-th colour lands on frame k, each through its own AddElementsAsLayer call.
        for (const uint32_t colour : colours)
            master->AddElementsAsLayer(CCountingSolid::Create(rect, colour, &draws), frame++);
        return master;
    }
    static TRkPtr<CDbAlias> Bound(CDbMaster& master, const CMatrix3x3* placement = nullptr, int32_t mode = 1) {
        TRkPtr<CDbAlias> alias = CDbAlias::Create(master.GetUniqueName(), placement, mode, nullptr);
        alias->SetMaster(TRkPtr<CDbMaster>(&master), nullptr, false, true);
        return alias;
    }
    static void Tween(CDbAlias& alias, int32_t span, FPoint offset = {0, 0}, int32_t rotation = 0,
                      double scale = 100.0, uint8_t start = 255, uint8_t end = 255) {
        alias.SetInstanceSettings(span, &offset, rotation, scale, start, end);
    }
    // Makes a database over the root current, so that instances find the
    // frames of their cels.
    void MakeCurrent() { UDbEngine::SetCurrentDocument(CDbDatabase::Create(m_root)); }

    // One total for all masters built by FramesMaster, so a test with several masters cannot tell
    // their draws apart.
    int draws = 0;
};
