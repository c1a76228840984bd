#include "ScriptEditor/Model/ScriptHolder.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Shared/ScriptingSupport/Script.h"
#include "Shared/ScriptingSupport/ScriptUnit.h"
#include "Shared/ScriptingSupport/ScriptingEnvironment.h"

CCommonScriptHolder::CCommonScriptHolder(const CUnicodeString& name, const CUnicodeString& text,
                                         const CUnicodeString& language, int32_t kind, bool readOnly)
    : m_name(name), m_text(text), m_language(language), m_scriptKind(kind), m_isReadOnly(readOnly)
{
}

void CCommonScriptHolder::SetText(const CUnicodeString& text)
{
    PY_ASSERT(!m_isReadOnly);
    m_text = text;
    m_isTextModified = m_text != GetStoredText();
}

void CCommonScriptHolder::SetLanguage(const CUnicodeString& language)
{
    PY_ASSERT(!m_isReadOnly);
    m_language = language;
}

bool CCommonScriptHolder::IsModified() const
{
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

CScriptHolder::CScriptHolder(const CPtr<IScript>& object, const CUnicodeString& name, int32_t kind, bool readOnly)
    : CCommonScriptHolder(name, object->GetText(), object->GetLanguage(), kind, readOnly), m_object(object)
{
}

bool CScriptHolder::Check(QStringList& errors)
{
    CPtr<IScript> script = CreateObject<IScript>(ScriptHostClass::Script);
    PY_ASSERT(script);
    script->SetLanguage(GetLanguage());
    script->SetText(GetText());
    return script->Compile(errors);
}

CUnicodeString CScriptHolder::GetStoredText() const
{
    return m_object->GetText();
}

void CScriptHolder::StoreText(const CUnicodeString& text)
{
    m_object->SetText(text);
}

CUnicodeString CScriptHolder::GetStoredLanguage() const
{
    return m_object->GetLanguage();
}

void CScriptHolder::StoreLanguage(const CUnicodeString& language)
{
    m_object->SetLanguage(language);
}

CScriptUnitHolder::CScriptUnitHolder(const CPtr<IScriptUnit>& object, const CUnicodeString& name, int32_t kind,
                                     bool readOnly)
    : CCommonScriptHolder(name, object->GetText(), object->GetLanguage(), kind, readOnly), m_object(object)
{
}

bool CScriptUnitHolder::Check(QStringList& errors)
{
    CPtr<IScriptUnit> unit = CreateObject<IScriptUnit>(ScriptHostClass::ScriptUnit);
    PY_ASSERT(unit);
    unit->SetLanguage(GetLanguage());
    unit->SetText(GetText());
    errors.clear();
    return unit->Compile(errors);
}

CUnicodeString CScriptUnitHolder::GetStoredText() const
{
    return m_object->GetText();
}

void CScriptUnitHolder::StoreText(const CUnicodeString& text)
{
    m_object->SetText(text);
}

CUnicodeString CScriptUnitHolder::GetStoredLanguage() const
{
    return m_object->GetLanguage();
}

void CScriptUnitHolder::StoreLanguage(const CUnicodeString& language)
{
    m_object->SetLanguage(language);
}
