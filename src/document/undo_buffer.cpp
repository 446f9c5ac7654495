/*
 * Starts an undo history with two empty lists, reports whether the current command can be undone,
 * and releases that command before the lists.
 */
#include "document/undo_buffer.h"

#include "framework/containers/vector.h"

CUndoBuffer::CUndoBuffer() : m_firstCommands(CVector::CreateEmpty()), m_secondCommands(CVector::CreateEmpty()) {}

CUndoBuffer::~CUndoBuffer() {
    m_currentCommand.Reset();
    m_secondCommands.Reset();
    m_firstCommands.Reset();
}

bool CUndoBuffer::CanUndo() const {
    if (m_locked != 0 || m_commandCount == 0 || !m_currentCommand)
        return false;
    return (m_currentCommand->GetCommandFlags() & IRkCommand::kUndoable) != 0;
}
