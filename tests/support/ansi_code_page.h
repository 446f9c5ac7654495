#pragma once

#include <gtest/gtest.h>

#include "platform/code_page.h"

// For tests whose expected bytes are those of code page 1252, the default
// ANSI page: when LARKSPIRE_ANSI_CODEPAGE chooses another page the test is
// skipped, since its expectations do not hold there.
#define LARKSPIRE_SKIP_UNLESS_ANSI_1252()                                                  \
    do {                                                                                   \
        if (platform::GetAnsiCodePage() != 1252)                                           \
            GTEST_SKIP() << "the ANSI code page is " << platform::GetAnsiCodePage()        \
                         << ", not 1252 (LARKSPIRE_ANSI_CODEPAGE)";                        \
    } while (false)
