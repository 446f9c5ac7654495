/*
 * Checks what lets CanUndo say yes: a current command whose flags have bit 1 set, a nonzero
 * command count and no lock. A test subclass writes that state straight into the buffer, and a
 * fake command supplies the flags word.
 */
#include "document/undo_buffer.h"

#include <gtest/gtest.h>

namespace {

class CFakeCommand final : public CRkObject, public IRkCommand {
public:
    explicit CFakeCommand(uint32_t flags) : m_flags(flags) {}
    uint32_t GetCommandFlags() const override { return m_flags; }

private:
    uint32_t m_flags;
};

// Opens the history's state, which nothing in the library fills.
class CTestUndoBuffer final : public CUndoBuffer {
public:
    void Set(uint32_t flags, bool withCommand, int32_t count, uint8_t locked) {
        m_currentCommand = withCommand ? RkAdopt(new CFakeCommand(flags)) : nullptr;
        m_commandCount = count;
        m_locked = locked;
    }
};

TEST(UndoBuffer, FreshBufferCannotUndo) {
    TRkPtr<CTestUndoBuffer> buffer = RkAdopt(new CTestUndoBuffer());
    EXPECT_FALSE(buffer->CanUndo());
}

TEST(UndoBuffer, CanUndoReadsBitOneOfTheCurrentCommand) {
    // The locked and uncounted rows differ from the first in one field, so each condition is shown
    // to refuse on its own. In the last row no command object is made, so its flags go unused.
    constexpr struct {
        uint32_t flags;
        bool withCommand;
        int32_t count;
        uint8_t locked;
        bool want;
        const char* why;
    } kCases[] = {
        {0x2, true, 1, 0, true, "undoable command"},
        {0xFFFFFFFD, true, 1, 0, false, "every bit but bit 1"},
        {0x2, true, 1, 1, false, "locked"},
        {0x2, true, 0, 0, false, "no commands counted"},
        {0x2, false, 3, 0, false, "no current command"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CTestUndoBuffer> buffer = RkAdopt(new CTestUndoBuffer());
        buffer->Set(c.flags, c.withCommand, c.count, c.locked);
        EXPECT_EQ(buffer->CanUndo(), c.want);
    }
}

}  // namespace
