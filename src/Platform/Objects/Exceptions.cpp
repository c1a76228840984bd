/*
 * Builds the message texts of the exception classes and holds the functions that throw them. An
 * exception stores only its raw data, such as an identifier, parameters or a path; the text is put
 * together through Messages when GetMessage is called. Clone and Rethrow work on the concrete
 * class, so a kept copy can be thrown again later and caught by its own type.
 */
#include "Platform/Objects/Exceptions.h"

#include "Platform/Objects/Messages.h"

#include <QFileInfo>

// The returned pointer refers to m_what, so it holds until the next call on this object or its
// destruction. Building the text can itself throw, which must not leave a noexcept function; a
// fixed word is returned then.
const char* CException::what() const noexcept
{
    try {
        m_what = GetMessage().toStdString();
    } catch (...) {
        return "exception";
    }
    return m_what.c_str();
}

// Written out for each class because both `make_unique<Class>(*this)` and `throw *this` go by the
// static type. A new exception class needs its own line below.
#define PY_EXCEPTION_COMMON(Class)                   \
    std::unique_ptr<CException> Class::Clone() const \
    {                                                \
        return std::make_unique<Class>(*this);       \
    }                                                \
    void Class::Rethrow() const                      \
    {                                                \
        throw *this;                                 \
    }

PY_EXCEPTION_COMMON(CInternalError)
PY_EXCEPTION_COMMON(CCheckException)
PY_EXCEPTION_COMMON(CMemoryException)
PY_EXCEPTION_COMMON(CFileException)
PY_EXCEPTION_COMMON(CComException)
PY_EXCEPTION_COMMON(CUserCancelException)

CInternalError::CInternalError(const char* file, int line)
    : m_file(QFileInfo(QString::fromUtf8(file)).fileName()), m_line(line)
{
}

CUnicodeString CInternalError::GetMessage() const
{
    return Messages::Format("ERR_INTERNAL_ERROR", {m_file, QString::number(m_line)});
}

CCheckException::CCheckException(const CUnicodeString& messageId, const QStringList& params)
    : m_messageId(messageId), m_params(params)
{
}

CUnicodeString CCheckException::GetMessage() const
{
    return Messages::Format(m_messageId, m_params);
}

CUnicodeString CMemoryException::GetMessage() const
{
    return Messages::Text("ERR_OUT_OF_MEMORY");
}

CFileException::CFileException(int errorCode, const CUnicodeString& path, const CUnicodeString& text)
    : m_errorCode(errorCode), m_path(path), m_text(text)
{
}

CUnicodeString CFileException::GetMessage() const
{
    return Messages::Format("ERR_FILE_OPERATION", {m_path, m_text});
}

CComException::CComException(int32_t hresult, const CUnicodeString& description)
    : m_hresult(hresult), m_description(description)
{
}

CUnicodeString CComException::GetMessage() const
{
    if (!m_description.isEmpty())
        return m_description;
    // The cast to unsigned shows the bit pattern of a negative code: -2147467259 becomes
    // 0x80004005. Short codes are filled with zeros to eight digits, so 5 becomes 0x00000005.
    return Messages::Format("ERR_COM_ERROR", {QStringLiteral("0x%1").arg(quint32(m_hresult), 8, 16, QLatin1Char('0'))});
}

CUnicodeString CUserCancelException::GetMessage() const
{
    return Messages::Text("MSG_OPERATION_CANCELLED");
}

void GenerateInternalError(const char* file, int line)
{
    throw CInternalError(file, line);
}

void GenerateCheck(const CUnicodeString& messageId, const CUnicodeString& p0, const CUnicodeString& p1,
                   const CUnicodeString& p2)
{
    QStringList params;
    for (const CUnicodeString* p : {&p0, &p1, &p2})
        params.append(*p);
    // Only empty parameters at the end are dropped. An empty one before a filled one stays, so
    // that later parameters keep their positions: ("", "b", "") becomes ("", "b").
    while (!params.isEmpty() && params.last().isEmpty())
        params.removeLast();
    throw CCheckException(messageId, params);
}

void ThrowMemoryException()
{
    throw CMemoryException();
}

void ThrowFileException(int errorCode, const CUnicodeString& path, const CUnicodeString& text)
{
    throw CFileException(errorCode, path, text);
}

void ThrowCOMException(int32_t hresult, const CUnicodeString& description)
{
    throw CComException(hresult, description);
}

void ThrowUserCancel()
{
    throw CUserCancelException();
}
