/*
 * Checks how failures of a server call become text for the user and how the exception that carries
 * them behaves. Fault strings and HTTP results are run through tables of input and expected text,
 * with the expected text built from the same message catalog where one applies. The last tests
 * cover cutting a URL down to its server and copying an exception through its base class.
 */
#include "Services/Soap/SoapException.h"

#include "Platform/Net/HttpClient.h"
#include "Platform/Objects/Messages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Arguments are split at runs of spaces, a quoted one stays whole with its quotes, and at most
// three are passed on: "a b", c, d are kept and e, f dropped.
TEST(TranslateServerFault, TurnsMessageIdentifiersIntoTexts)
{
    // ERR_PY_ERROR_X and ERR_PY_SERVER_FILE_ABSENT are catalog messages with %0 (and %1).
    struct CCase
    {
        QString fault;
        QString expected;
    } cases[] = {
        {u"ERR_PY_SERVER_FILE_ABSENT 'my server' 42"_s,
         Messages::Format(u"ERR_PY_SERVER_FILE_ABSENT"_s, {u"'my server'"_s, u"42"_s})},
        {u"ERR_PY_SERVER_FILE_ABSENT \"a b\"   c d e f"_s,
         Messages::Format(u"ERR_PY_SERVER_FILE_ABSENT"_s, {u"\"a b\""_s, u"c"_s, u"d"_s})},
        {u"MSG_PY_ERROR_COMMUNICATING_WITH_SERVER_X one two three four"_s,
         Messages::Format(u"MSG_PY_ERROR_COMMUNICATING_WITH_SERVER_X"_s, {u"one"_s, u"two"_s, u"three"_s})},
        {u"ERR_PY_ERROR_X"_s, Messages::Format(u"ERR_PY_ERROR_X"_s, {})},
        {u"ERR_PY_ERROR_X  "_s, Messages::Format(u"ERR_PY_ERROR_X"_s, {})},
        // Plain words, an unknown identifier, a lower-case prefix, an unterminated quote: as written.
        {u"The batch is locked."_s, u"The batch is locked."_s},
        {u"ERR_NOT_IN_THE_CATALOG x"_s, u"ERR_NOT_IN_THE_CATALOG x"_s},
        {u"err_PY_ERROR_X x"_s, u"err_PY_ERROR_X x"_s},
        {u" ERR_PY_ERROR_X x"_s, u" ERR_PY_ERROR_X x"_s},
        {u"ERR_PY_ERROR_X 'open"_s, u"ERR_PY_ERROR_X 'open"_s},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(TranslateServerFault(c.fault), c.expected) << c.fault.toStdString();
}

// Status 302 has no phrase and shows only its number, 204 adds nothing, and -1 goes with a socket
// error. A timeout has its own wording; other socket errors use the text passed in.
TEST(FormatHttpError, StatusLineTimeoutAndSocketText)
{
    const QString first = Messages::Format(u"MSG_PY_ERROR_COMMUNICATING_WITH_SERVER_X"_s, {u"http://h"_s});
    struct CCase
    {
        int status;
        int socketError;
        QString expected;
    } cases[] = {
        {401, 0, first + u"\n (HTTP Error 401 - Unauthorized)"_s},
        {404, 0, first + u"\n (HTTP Error 404 - Not Found)"_s},
        {407, 0, first + u"\n (HTTP Error 407 - Proxy Authentication Required)"_s},
        {503, 0, first + u"\n (HTTP Error 503 - Service Unavailable)"_s},
        {302, 0, first + u"\n (HTTP Error 302)"_s},
        {204, 0, first},
        {-1, Net::WaitTimeoutError, first + u"\n Timeout occured"_s},
        {-1, 7, first + u"\nCouldn't connect to server"_s},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(FormatHttpError(c.status, u"http://h"_s, c.socketError, u"Couldn't connect to server"_s), c.expected)
            << c.status;
}

TEST(GetServerPartOfUrl, KeepsSchemeAndHost)
{
    // The port stays with the host. Text without a scheme comes back unchanged.
    EXPECT_EQ(GetServerPartOfUrl(u"https://h:8443/Qantivo10/x?y"_s), u"https://h:8443"_s);
    EXPECT_EQ(GetServerPartOfUrl(u"http://h"_s), u"http://h"_s);
    EXPECT_EQ(GetServerPartOfUrl(u"h/x"_s), u"h/x"_s);
    EXPECT_EQ(GetServerPartOfUrl(u""_s), u""_s);
}

TEST(SoapException, KeepsTheNetworkFlagThroughCopies)
{
    const CSoapException exception(u"plain"_s, true);
    // The copy is held as the base type, so the casts and the Rethrow check would fail if cloning
    // or rethrowing sliced it down to CException.
    const std::unique_ptr<CException> copy = exception.Clone();
    ASSERT_NE(dynamic_cast<CSoapException*>(copy.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<CSoapException&>(*copy).IsNetworkError());
    EXPECT_EQ(copy->GetMessage(), u"plain"_s);
    EXPECT_THROW(copy->Rethrow(), CSoapException);
}
} // namespace
