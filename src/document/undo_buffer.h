#pragma once

#include <cstdint>

#include "framework/core/object.h"

class IVector;

// One edit of the history. Bit 1 of its flag word says that it can be taken
// back.
class IRkCommand : public virtual IRkObject {
public:
    static constexpr uint32_t kUndoable = 0x2;

    virtual uint32_t GetCommandFlags() const = 0;
};

// The command history every database carries. This library records no
// commands, so the history stays empty; it answers whether undo is possible
// and releases what it holds.
class CUndoBuffer : public virtual CRkObject {
public:
    // False while locked, without commands or without a current command;
    // otherwise whether the current command can be taken back.
    virtual bool CanUndo() const;

    ~CUndoBuffer() override;

protected:
    // Both lists empty. Throws EOutOfMem.
    CUndoBuffer();

    TRkPtr<IVector> m_firstCommands;
    TRkPtr<IVector> m_secondCommands;
    // What undo would take back.
    TRkPtr<IRkCommand> m_currentCommand;
    int32_t m_commandCount = 0;
    // While non-zero, undo is not offered.
    uint8_t m_locked = 0;
};
