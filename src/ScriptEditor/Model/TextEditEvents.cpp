/*
 * Reverses recorded text edits: each event keeps the range or position, and the text where one is
 * needed, and replays the opposite edit on a CFormattedText. It holds that text by plain pointer
 * and never deletes it, so the text must outlive the event.
 */
#include "ScriptEditor/Model/TextEditEvents.h"

#include "Platform/Objects/Exceptions.h"
#include "ScriptEditor/Model/FormattedText.h"

CTextDeleteEvent::CTextDeleteEvent(CFormattedText* text, int32_t start, int32_t end)
    : m_text(text), m_start(start), m_end(end)
{
    PY_ASSERT(text);
}

void CTextDeleteEvent::Undo()
{
    m_text->DeleteText(m_start, m_end);
}

CTextInsertEvent::CTextInsertEvent(CFormattedText* text, int32_t position, const CUnicodeString& removedText)
    : m_text(text), m_position(position), m_removedText(removedText)
{
    PY_ASSERT(text);
}

void CTextInsertEvent::Undo()
{
    m_text->InsertText(m_position, m_removedText);
}

CTextReplaceEvent::CTextReplaceEvent(CFormattedText* text, int32_t start, int32_t end, const CUnicodeString& oldText)
    : m_text(text), m_start(start), m_end(end), m_oldText(oldText)
{
    PY_ASSERT(text);
}

void CTextReplaceEvent::Undo()
{
    m_text->ReplaceText(m_start, m_end, m_oldText);
}
