/*
 * Keeps an edited copy of a script's text and language apart from the stored script. Edits change
 * only the copy; Commit writes it to the store and Revert reads it back, both through virtual
 * accessors that the template implements on a script object.
 */
#include "ScriptEditor/Model/ScriptHolder.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"

CCommonScriptHolder::CCommonScriptHolder(const CUnicodeString& name, const CUnicodeString& text,
                                         const CUnicodeString& language, int32_t kind, bool readOnly)
    : m_name(name), m_text(text), m_language(language), m_scriptKind(kind), m_isReadOnly(readOnly)
{
}

void CCommonScriptHolder::SetText(const CUnicodeString& text)
{
    PY_ASSERT(!m_isReadOnly);
    m_text = text;
    // Comparing with the stored text means that typing a change and undoing it by hand leaves the
    // holder unmodified.
    m_isTextModified = m_text != GetStoredText();
}

void CCommonScriptHolder::SetLanguage(const CUnicodeString& language)
{
    PY_ASSERT(!m_isReadOnly);
    m_language = language;
}

bool CCommonScriptHolder::IsModified() const
{
    // Language changes set no flag; they are found by comparing with the store on each call.
    return m_isTextModified || GetStoredLanguage() != m_language;
}

void CCommonScriptHolder::Commit()
{
    PY_ASSERT(!m_isReadOnly);
    StoreText(m_text);
    StoreLanguage(m_language);
    m_isTextModified = false;
}

void CCommonScriptHolder::Revert()
{
    PY_ASSERT(!m_isReadOnly);
    m_text = GetStoredText();
    m_language = GetStoredLanguage();
    m_isTextModified = false;
}

namespace
{
// The overloads choose the class name by pointer type alone; the argument is never read, so Check
// can pass null.
const CUnicodeString& ClassName(const IScript*)
{
    return ScriptHostClass::Script;
}

const CUnicodeString& ClassName(const IScriptUnit*)
{
    return ScriptHostClass::ScriptUnit;
}
} // namespace

template <class TObject>
CScriptObjectHolder<TObject>::CScriptObjectHolder(const CPtr<TObject>& object, const CUnicodeString& name, int32_t kind,
                                                  bool readOnly)
    : CCommonScriptHolder(name, object->GetText(), object->GetLanguage(), kind, readOnly), m_object(object)
{
}

template <class TObject>
bool CScriptObjectHolder<TObject>::Check(QStringList& errors)
{
    // Compiling in a separate object leaves the stored script untouched, whether or not the edited
    // text compiles.
    CPtr<TObject> fresh = CreateObject<TObject>(ClassName(static_cast<TObject*>(nullptr)));
    PY_ASSERT(fresh);
    fresh->SetLanguage(GetLanguage());
    fresh->SetText(GetText());
    return fresh->Compile(errors);
}

template <class TObject>
CUnicodeString CScriptObjectHolder<TObject>::GetStoredText() const
{
    return m_object->GetText();
}

template <class TObject>
void CScriptObjectHolder<TObject>::StoreText(const CUnicodeString& text)
{
    m_object->SetText(text);
}

template <class TObject>
CUnicodeString CScriptObjectHolder<TObject>::GetStoredLanguage() const
{
    return m_object->GetLanguage();
}

template <class TObject>
void CScriptObjectHolder<TObject>::StoreLanguage(const CUnicodeString& language)
{
    m_object->SetLanguage(language);
}

// The member bodies are visible only here, so a further object type needs its own instantiation
// and a ClassName overload.
template class CScriptObjectHolder<IScript>;
template class CScriptObjectHolder<IScriptUnit>;
