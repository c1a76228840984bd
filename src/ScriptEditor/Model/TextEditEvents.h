#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Workspace/Edits/UndoEvent.h"

#include <cstdint>

class CFormattedText;

// Recorded by an insert: undoing deletes the inserted range.
class CTextDeleteEvent : public CUndoEvent
{
public:
    CTextDeleteEvent(CFormattedText* text, int32_t start, int32_t end);
    void Undo() override;
    int32_t GetStart() const { return m_start; }
    int32_t GetEnd() const { return m_end; }

private:
    CFormattedText* m_text;
    int32_t m_start;
    int32_t m_end;
};

// Recorded by a delete: undoing inserts the removed text again.
class CTextInsertEvent : public CUndoEvent
{
public:
    CTextInsertEvent(CFormattedText* text, int32_t position, const CUnicodeString& removedText);
    void Undo() override;

private:
    CFormattedText* m_text;
    int32_t m_position;
    CUnicodeString m_removedText;
};

// Recorded by a replace: undoing puts the old text back over the new one.
class CTextReplaceEvent : public CUndoEvent
{
public:
    CTextReplaceEvent(CFormattedText* text, int32_t start, int32_t end, const CUnicodeString& oldText);
    void Undo() override;

private:
    CFormattedText* m_text;
    int32_t m_start;
    int32_t m_end;
    CUnicodeString m_oldText;
};
