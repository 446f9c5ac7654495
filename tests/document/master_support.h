#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "document/current_document.h"
#include "document/master.h"
#include "document/root_fakes.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"

// A document root made with the host strings current for the whole test,
// whose masters the tests list.
class MasterFixture : public ::testing::Test {
protected:
    void SetUp() override { m_root = MakeRoot(m_strings); }
    void TearDown() override { UDbEngine::SetDocDicts(nullptr, nullptr); }

    // A master of the document, listed in its masters vector.
    TRkPtr<CDbMaster> Listed(int32_t kind = CDbMaster::kPlainSymbol) {
        TRkPtr<CDbMaster> master = MakeMaster(*m_root, NewUniqueName(), kind);
        m_root->GetMasters()->Append(master);
        return master;
    }

    CRootStrings m_strings;
    CRkResourceModuleScope m_scope{m_strings.Module()};
    TRkPtr<CDbRootElem> m_root;
};
