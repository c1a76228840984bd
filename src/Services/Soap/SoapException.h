#pragma once

#include "Platform/Objects/Exceptions.h"

class CQantivoWebServiceApiVersion2T;

// Every failed exchange with the data-capture web service. The message is ready to show; the network flag
// says that the request failed in sending (no connection, time-out, refused login, an HTTP error status),
// which the exporter offers to retry.
class CSoapException : public CException
{
public:
    // The raw text is a server fault or a transport message; a fault that names a message identifier is
    // turned into the workstation's text.
    CSoapException(const CUnicodeString& rawText, bool networkError);
    CUnicodeString GetMessage() const override { return m_message; }
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    bool IsNetworkError() const { return m_networkError; }

private:
    CUnicodeString m_message;
    bool m_networkError;
};

// Returns when the web method succeeded (result not negative); otherwise throws CSoapException made from
// the client's fault text or its transport failure against the address.
void CheckSoapCall(int32_t result, const CUnicodeString& address, const CQantivoWebServiceApiVersion2T& client);

// The text of a transport failure: the communicating-with-server line for the server, then the HTTP status
// line (status 300 and above), then the time-out line or the socket error's text.
CUnicodeString FormatHttpError(int status, const CUnicodeString& serverText, int socketError,
                               const CUnicodeString& socketErrorText);

// A fault text that begins with "ERR_" or "MSG_" names a message and up to three parameters; anything else,
// or a name or parameter list that cannot be used, is shown as it is.
CUnicodeString TranslateServerFault(const CUnicodeString& fault);

// The scheme and host of an address: the text before the first "/" after "//" (the whole address without one).
CUnicodeString GetServerPartOfUrl(const CUnicodeString& address);
