#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QStringList>

#include <cstdint>

class IScript;
class IScriptUnit;

// The script editor's working copy of one script while the editor is open: its name, its text and
// language as edited, its kind (which objects completion offers) and whether it may change. It reads and
// writes the stored script, and checks the edited text by compiling it in a fresh script object.
class CCommonScriptHolder
{
public:
    CCommonScriptHolder(const CUnicodeString& name, const CUnicodeString& text, const CUnicodeString& language,
                        int32_t kind, bool readOnly);
    CCommonScriptHolder(const CCommonScriptHolder&) = delete;
    CCommonScriptHolder& operator=(const CCommonScriptHolder&) = delete;
    virtual ~CCommonScriptHolder() = default;

    // Compiles the edited text; false with the error texts appended when it does not compile.
    virtual bool Check(QStringList& errors) = 0;
    virtual CUnicodeString GetStoredText() const = 0;
    virtual void StoreText(const CUnicodeString& text) = 0;
    virtual CUnicodeString GetStoredLanguage() const = 0;
    virtual void StoreLanguage(const CUnicodeString& language) = 0;

    const CUnicodeString& GetName() const { return m_name; }
    const CUnicodeString& GetText() const { return m_text; }
    const CUnicodeString& GetLanguage() const { return m_language; }
    int32_t GetScriptKind() const { return m_scriptKind; }
    bool IsReadOnly() const { return m_isReadOnly; }

    // The changing operations are internal errors on a read-only holder.
    void SetText(const CUnicodeString& text);
    void SetLanguage(const CUnicodeString& language);
    bool IsModified() const;
    void Commit();
    void Revert();

private:
    CUnicodeString m_name;
    CUnicodeString m_text;
    CUnicodeString m_language;
    int32_t m_scriptKind;
    bool m_isReadOnly;
    bool m_isTextModified = false;
};

// A holder over a script object of the host (IScript or IScriptUnit): the stored text and language are
// the object's, and a check compiles the edited text in a fresh object of the same class.
template <class TObject>
class CScriptObjectHolder : public CCommonScriptHolder
{
public:
    CScriptObjectHolder(const CPtr<TObject>& object, const CUnicodeString& name, int32_t kind, bool readOnly);
    bool Check(QStringList& errors) override;
    CUnicodeString GetStoredText() const override;
    void StoreText(const CUnicodeString& text) override;
    CUnicodeString GetStoredLanguage() const override;
    void StoreLanguage(const CUnicodeString& language) override;

private:
    CPtr<TObject> m_object;
};

// A holder of a script ("ScriptingSupport.Script").
using CScriptHolder = CScriptObjectHolder<IScript>;
// A holder of a global module ("ScriptingSupport.ScriptUnit").
using CScriptUnitHolder = CScriptObjectHolder<IScriptUnit>;

extern template class CScriptObjectHolder<IScript>;
extern template class CScriptObjectHolder<IScriptUnit>;
