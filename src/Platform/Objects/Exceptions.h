#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// The one exception family of the system. Everything that fails throws one of these; command handlers
// catch CException, show it with Warning() and keep their state.
class CException : public std::exception
{
public:
    ~CException() override = default;

    // The text shown to the operator.
    virtual CUnicodeString GetMessage() const = 0;
    // A copy of the exception with its dynamic type, for keeping it past the catch block.
    virtual std::unique_ptr<CException> Clone() const = 0;
    [[noreturn]] virtual void Rethrow() const = 0;

    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// A programming fault: names the source file and line where it was detected.
class CInternalError : public CException
{
public:
    CInternalError(const char* file, int line);
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    const CUnicodeString& File() const { return m_file; }
    int Line() const { return m_line; }

private:
    CUnicodeString m_file;
    int m_line;
};

// A refusal the operator can cause: a message identifier of the catalog and up to three parameters.
class CCheckException : public CException
{
public:
    explicit CCheckException(const CUnicodeString& messageId, const QStringList& params = {});
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    const CUnicodeString& MessageId() const { return m_messageId; }
    const QStringList& Params() const { return m_params; }

private:
    CUnicodeString m_messageId;
    QStringList m_params;
};

class CMemoryException : public CException
{
public:
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

// A failed file operation: the error code (errno or 0), the path and the system's text.
class CFileException : public CException
{
public:
    CFileException(int errorCode, const CUnicodeString& path, const CUnicodeString& text);
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    int ErrorCode() const { return m_errorCode; }
    const CUnicodeString& Path() const { return m_path; }
    const CUnicodeString& Text() const { return m_text; }

private:
    int m_errorCode;
    CUnicodeString m_path;
    CUnicodeString m_text;
};

// An error in HRESULT form, as the script-visible object model reports it.
class CComException : public CException
{
public:
    CComException(int32_t hresult, const CUnicodeString& description);
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    int32_t HResult() const { return m_hresult; }
    const CUnicodeString& Description() const { return m_description; }

private:
    int32_t m_hresult;
    CUnicodeString m_description;
};

// The operator cancelled a long operation.
class CUserCancelException : public CException
{
public:
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

[[noreturn]] void GenerateInternalError(const char* file, int line);
[[noreturn]] void GenerateCheck(const CUnicodeString& messageId, const CUnicodeString& p0 = {},
                                const CUnicodeString& p1 = {}, const CUnicodeString& p2 = {});
[[noreturn]] void ThrowMemoryException();
[[noreturn]] void ThrowFileException(int errorCode, const CUnicodeString& path, const CUnicodeString& text);
[[noreturn]] void ThrowCOMException(int32_t hresult, const CUnicodeString& description = {});
[[noreturn]] void ThrowUserCancel();

// Raises an internal error naming this source line when the condition does not hold.
#define PY_ASSERT(condition)                           \
    do {                                               \
        if (!(condition))                              \
            GenerateInternalError(__FILE__, __LINE__); \
    } while (false)
#define PY_INTERNAL_ERROR() GenerateInternalError(__FILE__, __LINE__)
