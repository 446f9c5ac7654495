#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/export/export_options.h"
#include "document/alias.h"
#include "document/cel.h"
#include "document/look/effect_vector.h"
#include "document/master.h"
#include "document/database.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/geometry/matrix.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "host/larkspire_import.h"
#include "document/bitmap/image.h"

// Documents built directly for the importer's walk: a canvas, frames, named
// normal layers (each with a cel per frame) and bitmaps put into cels.
class CDocumentBuilder {
public:
    CDocumentBuilder(FRect canvas, int32_t frames) {
        m_strings.AddString(CDbRootElem::kNormalLayerNameId, u"Layer 1");
        m_strings.AddString(CDbRootElem::kWebLayerNameId, u"Web Layer");
        m_strings.AddString(CDbRootElem::kSoftwareNameId, u"Test Editor 1.0");
        CRkResourceModuleScope scope(m_strings);
        const DbResolution resolution{72.0f, 0};
        root = CDbRootElem::Create(&canvas, &resolution, nullptr, 0xFFFFFFFF);
        root->SetFrameCount(frames);
        root->GetLayerAt(0)->SetName(CRkString::FromUtf8("L0"));
    }

    // The database over the root, made on first use.
    TRkPtr<CDbDatabase> Document() {
        if (!m_database)
            m_database = CDbDatabase::Create(root);
        return m_database;
    }

    // Names the frames through the export settings' frame list (null: no
    // name).
    void NameFrames(std::initializer_list<const char*> names) {
        CDbExportOptions options;
        options.frameList = CVector::CreateEmpty();
        for (const char* name : names)
            options.frameList->Append(CDbFrameInfo::Create(CDbFrameInfo::kDefaultDisposal, CDbFrameInfo::kDefaultDelay,
                                                           1, name ? CRkString::FromUtf8(name) : nullptr, 0));
        Document()->SetExportOptions(&options, 0);
    }

    // A normal layer on top of the others (below the web layer).
    CDbLayer& AddLayer(const char* name) {
        TRkPtr<CDbLayer> layer = CDbLayer::Create(CRkString::FromUtf8(name), 1, 1);
        root->AddLayer(layer);
        return *layer;
    }
    CDbLayer& Layer(int32_t index) { return *root->GetLayerAt(index); }

    // A bitmap whose pixel at (x, y) is pattern(x, y), put on top of the
    // layer's cel in the frame.
    TRkPtr<CDbImage> AddImage(int32_t layer, int32_t frame, IRect rect) {
        TRkPtr<CDbImage> image = CDbImage::Create(rect, 0);
        std::vector<uint32_t> pixels;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                pixels.push_back(Pattern(x, y));
        image->WritePixels(rect, pixels.data(), uint32_t(rect.right - rect.left) * 4);
        Layer(layer).GetCel(frame)->InsertChildAt(image, CDbElement::kAppendIndex);
        return image;
    }

    // A master of the document named name (shown by the host as the symbol
    // name) whose first frame holds the elements, the first one on top;
    // a button master gets four frames, frame f holding elementsOf(f).
    TRkPtr<CDbMaster> AddMaster(const char* name, std::initializer_list<TRkPtr<CDbElement>> topFirst,
                                int32_t kind = CDbMaster::kPlainSymbol) {
        CRkResourceModuleScope scope(m_strings);
        TRkPtr<CDbMaster> master = CDbMaster::Create(root.Get(), NewUniqueName(), kind, nullptr,
                                                     CRkString::FromUtf8(name), 1, nullptr, nullptr,
                                                     GetUniqueName(0));
        int32_t index = 0;
        for (const TRkPtr<CDbElement>& element : topFirst)
            master->GetLayerAt(0)->GetCel(0)->InsertChildAt(element, index++);
        root->GetMasters()->Append(master);
        return master;
    }
    // An instance of the master placed by matrix (the master's origin for
    // null), bound to it.
    static TRkPtr<CDbAlias> Instance(CDbMaster& master, const CMatrix3x3* matrix) {
        TRkPtr<CDbAlias> alias = master.CreateAlias(1, 0, 255, nullptr, 0);
        if (matrix)
            alias->SetTransform(*matrix);
        return alias;
    }

    static uint32_t Pattern(int32_t x, int32_t y) {
        return 0x80000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x * 7 + y) & 0xFF);
    }

    TRkPtr<CDbRootElem> root;

private:
    CRkResourceModule m_strings;
    TRkPtr<CDbDatabase> m_database;
};

// The document the next import reads, whatever bytes it is given.
struct ImportSource {
    static TRkPtr<CDbDatabase>& Next() {
        static TRkPtr<CDbDatabase> next;
        return next;
    }
    static bool& Throws() {
        static bool throws = false;
        return throws;
    }
    static TRkPtr<CDbDatabase> Read(IInputChannel&, bool) {
        if (Throws())
            throw EDatabaseError();
        return Next();
    }
};
