#pragma once

#include "Platform/Objects/Exceptions.h"

// A destination failed for network reasons; the exporter tells the operator so when it asks what to do.
class CNetException : public CException
{
public:
    CUnicodeString GetMessage() const override { return m_text; }

protected:
    explicit CNetException(const CUnicodeString& text) : m_text(text) {}

private:
    CUnicodeString m_text;
};

// The failure of one destination's network step, with the text of the underlying failure.
template <class Tag>
class CDestinationNetException final : public CNetException
{
public:
    explicit CDestinationNetException(const CUnicodeString& text) : CNetException(text) {}
    std::unique_ptr<CException> Clone() const override { return std::make_unique<CDestinationNetException>(*this); }
    [[noreturn]] void Rethrow() const override { throw *this; }
};

struct CFTPNetTag;
struct CHVNetTag;
using CFTPNetException = CDestinationNetException<CFTPNetTag>;
using CHVNetException = CDestinationNetException<CHVNetTag>;
