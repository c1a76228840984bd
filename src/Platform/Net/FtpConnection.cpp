/*
 * Runs FTP operations on one curl handle, which lets libcurl reuse the logged-in control
 * connection from one operation to the next. An operation resolves its name against the current
 * folder, prepares the handle through ResetRequest, sets its own options and calls Perform, which
 * turns a curl error into an exception. While a request runs, OnDebug gathers the server's replies
 * and the last command; RunCommands and ThrowFailure read them afterwards. Open has to come first,
 * since ResetRequest asserts that there is a handle.
 */
#include "Platform/Net/FtpConnection.h"

#include "Platform/Net/InternetException.h"
#include "Platform/Objects/Messages.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace Internet
{
namespace
{
void InitializeLibrary()
{
    // The first caller initializes the library while other threads wait in call_once. The result
    // is kept, so after a failure each later call throws as well.
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw CInternetException(result, QString::fromUtf8(curl_easy_strerror(result)));
}

size_t ReadFile(char* buffer, size_t size, size_t count, void* source)
{
    const qint64 read = static_cast<QFile*>(source)->read(buffer, qint64(size * count));
    // A read error must not come back as 0, which curl takes for the end of the file.
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

size_t CollectData(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    // Any other number than the bytes handed over would make curl fail the transfer.
    return size * count;
}

// The folder named by the reply "257 "<folder>" …" to PWD; a quote inside the name is doubled.
CUnicodeString ParseFolderReply(const QByteArray& reply)
{
    const qsizetype start = reply.indexOf('"');
    if (start < 0)
        return {};
    QByteArray folder;
    for (qsizetype i = start + 1; i < reply.size(); ++i) {
        if (reply[i] == '"') {
            // Two quotes in a row stand for one and a single quote ends the name: from 257 "/a""b"
            // the result is /a"b.
            if (i + 1 < reply.size() && reply[i + 1] == '"') {
                folder += '"';
                ++i;
                continue;
            }
            break;
        }
        folder += reply[i];
    }
    return QString::fromUtf8(folder);
}

CUnicodeString LastComponent(const QByteArray& line)
{
    const CUnicodeString name = QString::fromUtf8(line.trimmed());
    // A listing line may carry its folder and a trailing CR. Without a slash lastIndexOf gives -1
    // and mid(0) keeps the whole name, so "pub/a.txt" and "a.txt" both yield "a.txt".
    return name.mid(name.lastIndexOf(u'/') + 1);
}
} // namespace

CFtpConnection::CFtpConnection() = default;

CFtpConnection::~CFtpConnection()
{
    Close();
}

void CFtpConnection::Open(const CUnicodeString& server, uint16_t port, const CUnicodeString& initialFolder,
                          const CUnicodeString& userName, const CUnicodeString& password)
{
    // An object that is already open can be opened again; the earlier handle is freed first.
    Close();
    InitializeLibrary();
    m_handle = curl_easy_init();
    if (!m_handle)
        ThrowMemoryException();
    m_userName = userName.toUtf8();
    m_password = password.toUtf8();
    const CUnicodeString host = server.contains(u':') ? u'[' + server + u']' : server;
    m_baseUrl = "ftp://" + QUrl::toPercentEncoding(host, "[]:") + ':' + QByteArray::number(port ? port : 21);
    m_serverName = u"ftp://"_s + host + u':' + QString::number(port ? port : 21);
    m_currentFolder.clear();
    // This first request makes curl connect and log in, so a refused login fails here. Its reply
    // also sets m_currentFolder, which a relative initial folder is resolved against next.
    RunCommands({"PWD"});
    if (!initialFolder.isEmpty())
        SetCurrentDirectory(initialFolder);
}

// Does no harm on a connection that was never opened or is closed already, as the handle is null
// then. The flag behind HasServerStoppedAnswering is left as it was and can still be read.
void CFtpConnection::Close()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
    m_handle = nullptr;
    m_password.fill('\0');
    m_password.clear();
}

CUnicodeString CFtpConnection::GetCurrentDirectory() const
{
    return m_currentFolder;
}

void CFtpConnection::SetCurrentDirectory(const CUnicodeString& path)
{
    // When CWD is refused, curl does not go on to PWD and Perform throws, so m_currentFolder keeps
    // its old value.
    RunCommands({"CWD " + Resolve(path).toUtf8(), "PWD"});
}

void CFtpConnection::CreateDirectory(const CUnicodeString& name)
{
    RunCommands({"MKD " + Resolve(name).toUtf8()});
}

void CFtpConnection::RemoveDirectory(const CUnicodeString& name)
{
    RunCommands({"RMD " + Resolve(name).toUtf8()});
}

void CFtpConnection::DeleteFile(const CUnicodeString& remoteName)
{
    RunCommands({"DELE " + Resolve(remoteName).toUtf8()});
}

// Lists the parent folder and looks for the last component in it: for "/pub/a.txt" it lists
// "/pub/" and compares each name with "a.txt". The comparison is exact, including upper and lower
// case.
bool CFtpConnection::FindFirstFile(const CUnicodeString& name)
{
    const CUnicodeString path = Resolve(name);
    const qsizetype slash = path.lastIndexOf(u'/');
    const CUnicodeString wanted = path.mid(slash + 1);
    QByteArray listing;
    ResetRequest();
    // The path is cut after its last slash; a URL that ends in a slash makes curl list a folder
    // instead of fetching a file.
    curl_easy_setopt(m_handle, CURLOPT_URL, MakeUrl(path.left(slash + 1)).constData());
    curl_easy_setopt(m_handle, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, CollectData);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &listing);
    Perform();
    for (const QByteArray& line : listing.split('\n')) {
        if (LastComponent(line) == wanted)
            return true;
    }
    return false;
}

void CFtpConnection::PutFile(const CUnicodeString& localPath, const CUnicodeString& remoteName)
{
    const CUnicodeString remotePath = Resolve(remoteName);
    // The local file is opened before the request is prepared, so an unreadable file fails without
    // the server being asked.
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw CInternetException(CURLE_READ_ERROR, file.errorString() + u": "_s + localPath);
    ResetRequest();
    curl_easy_setopt(m_handle, CURLOPT_URL, MakeUrl(remotePath).constData());
    curl_easy_setopt(m_handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, ReadFile);
    curl_easy_setopt(m_handle, CURLOPT_READDATA, &file);
    curl_easy_setopt(m_handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    // Has to come after ResetRequest, which sets it to -1. ThrowFailure compares the bytes sent
    // with it to tell a stalled transfer from a missing final reply.
    m_uploadSize = file.size();
    try {
        Perform();
    } catch (const CInternetException&) {
        // What arrived of the file is no file of the export; a server that stopped answering is not asked.
        if (!m_serverStoppedAnswering) {
            // The deletion is a request of its own and resets m_replies and
            // m_serverStoppedAnswering, so the flag then describes the deletion. Its failure is
            // dropped so that the caller gets the error of the upload.
            try {
                DeleteFile(remotePath);
            } catch (const CInternetException&) {
            }
        }
        throw;
    }
}

CUnicodeString CFtpConnection::Resolve(const CUnicodeString& name) const
{
    // Names go into raw commands, where a line break would end the command and turn the rest of
    // the name into another one. A NUL would cut the name short, because curl receives it as a C
    // string.
    if (name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0)))
        throw CInternetException(CURLE_URL_MALFORMAT,
                                 Messages::Format(u"ERR_NET_FTP_NAME_INVALID"_s,
                                                  {CUnicodeString(name).replace(u'\r', u' ').replace(u'\n', u' ')}));
    if (name.startsWith(u'/'))
        return name;
    // A folder that ends in a slash gets no second one: "/" and "a" give "/a", "/pub" and "a" give
    // "/pub/a".
    return (m_currentFolder.endsWith(u'/') ? m_currentFolder : m_currentFolder + u'/') + name;
}

QByteArray CFtpConnection::MakeUrl(const CUnicodeString& absolutePath) const
{
    // A second slash after the host makes the path absolute; each component is escaped by itself.
    QByteArray url = m_baseUrl + '/';
    // An absolute path splits into an empty first component, and the slash added after it is the
    // second one: "/pub/a b" ends up as the base URL followed by "//pub/a%20b".
    const QStringList components = absolutePath.split(u'/');
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i > 0)
            url += '/';
        url += QUrl::toPercentEncoding(components[i]);
    }
    return url;
}

void CFtpConnection::RunCommands(const QList<QByteArray>& commands)
{
    struct CListDeleter
    {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, CListDeleter> list;
    for (const QByteArray& command : commands) {
        // Appending returns the head of the same list, so the old pointer is released without
        // freeing before the new one is stored. If appending fails, the list still has its owner
        // and is freed when the exception leaves.
        curl_slist* longer = curl_slist_append(list.get(), command.constData());
        if (!longer)
            ThrowMemoryException();
        list.release();
        list.reset(longer);
    }
    ResetRequest();
    curl_easy_setopt(m_handle, CURLOPT_URL, (m_baseUrl + '/').constData());
    // Without a body no listing of the URL's folder is fetched; the request exists for its
    // commands.
    curl_easy_setopt(m_handle, CURLOPT_NOBODY, 1L);
    // curl does not copy the list, which therefore has to live until Perform returns. The stale
    // pointer left on the handle is cleared by the next ResetRequest.
    curl_easy_setopt(m_handle, CURLOPT_QUOTE, list.get());
    Perform();
    // Searched from the end because curl sends a PWD of its own when it logs in: after a CWD on a
    // fresh connection, the earlier 257 still names the old folder.
    for (qsizetype i = m_replies.size() - 1; i >= 0; --i) {
        if (commands.last() == "PWD" && m_replies[i].startsWith("257")) {
            m_currentFolder = ParseFolderReply(m_replies[i]);
            break;
        }
    }
}

// Brings the handle to a known state before each request. Resetting drops the options but not the
// live connection, so all common options are set again here, and callers must add their own
// afterwards.
void CFtpConnection::ResetRequest()
{
    PY_ASSERT(m_handle);
    curl_easy_reset(m_handle);
    m_replies.clear();
    m_lastCommand.clear();
    m_uploadSize = -1;
    m_serverStoppedAnswering = false;
    // Filling may move the buffer, so its address is passed to curl only afterwards, and the
    // buffer must not change size until the request is over.
    m_errorBuffer.fill('\0', CURL_ERROR_SIZE + 1);
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, m_limits.ConnectSeconds);
    curl_easy_setopt(m_handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_limits.ReplySeconds);
    // Also the server's connection back to us for the data: it counts as a reply.
    curl_easy_setopt(m_handle, CURLOPT_ACCEPTTIMEOUT_MS, m_limits.ReplySeconds * 1000);
    // There is no limit on the whole transfer: a large file may take as long as it needs while it
    // keeps above the low speed.
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, m_limits.LowSpeedBytes);
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, m_limits.LowSpeedSeconds);
    // With NOCWD curl puts the whole path into the command instead of changing folders, so
    // m_lastCommand reads like "STOR /pub/a.txt", from which ThrowFailure takes the file's name.
    curl_easy_setopt(m_handle, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    // Active mode, the server connecting back to the address of the control connection: passive data
    // connections that complete at once stall this transfer library for a second each.
    curl_easy_setopt(m_handle, CURLOPT_FTPPORT, "-");
    if (!m_userName.isEmpty()) {
        curl_easy_setopt(m_handle, CURLOPT_USERNAME, m_userName.constData());
        curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_password.constData());
    }
    // The server's replies give the text of a refusal; what is sent (the password among it) is not kept.
    curl_easy_setopt(m_handle, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(m_handle, CURLOPT_DEBUGDATA, this);
    // curl calls the debug function only when verbose output is on.
    curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 1L);
}

int CFtpConnection::OnDebug(CURL*, int type, char* data, size_t size, void* self)
{
    auto* connection = static_cast<CFtpConnection*>(self);
    // For FTP these two types are the control connection's replies and commands; file contents
    // come under other types and are ignored.
    if (type == CURLINFO_HEADER_IN) {
        for (const QByteArray& line : QByteArray(data, qsizetype(size)).split('\n')) {
            if (!line.trimmed().isEmpty())
                connection->m_replies.append(line.trimmed());
        }
    } else if (type == CURLINFO_HEADER_OUT) {
        const QByteArray command = QByteArray(data, qsizetype(size)).trimmed();
        connection->m_lastCommand = command.startsWith("PASS") ? QByteArray("PASS") : command;
    }
    return 0;
}

void CFtpConnection::Perform()
{
    const CURLcode code = curl_easy_perform(m_handle);
    if (code != CURLE_OK)
        ThrowFailure(code);
}

// Picks the most telling text available: first a refusal by the server, then a stall or a missing
// reply, then a broken connection, and at last curl's own description.
void CFtpConnection::ThrowFailure(int32_t code)
{
    const CUnicodeString command = QString::fromUtf8(m_lastCommand);
    const bool storing = m_lastCommand.startsWith("STOR ");
    // A refusal of the server is told in its own words; an upload it broke off also says what it means.
    for (qsizetype i = m_replies.size() - 1; i >= 0; --i) {
        const QByteArray& reply = m_replies[i];
        // FTP reply codes that begin with 4 or 5 are failures; the newest one is used.
        if (reply.size() < 3 || (reply[0] != '4' && reply[0] != '5'))
            continue;
        const CUnicodeString text = QString::fromUtf8(reply);
        // For the text, mid(5) cuts "STOR " off the command and leaves the path.
        if (storing &&
            (reply.startsWith("426") || reply.startsWith("451") || reply.startsWith("452") || reply.startsWith("552")))
            throw CInternetException(
                code, Messages::Format(u"ERR_NET_FTP_NOT_STORED"_s, {m_serverName, command.mid(5), text}));
        throw CInternetException(code, text);
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t sent = 0;
        curl_easy_getinfo(m_handle, CURLINFO_SIZE_UPLOAD_T, &sent);
        // The server opened the data connection for the file and then stopped taking it.
        const bool transferring =
            !m_replies.isEmpty() && (m_replies.last().startsWith("150") || m_replies.last().startsWith("125"));
        // With 1000 of 5000 bytes sent after a 150 the transfer has stalled; the flag stays false
        // and PutFile still removes the partial file. With all 5000 sent, it is the final reply
        // that is missing, which the code below handles.
        if (storing && transferring && sent < m_uploadSize)
            throw CInternetException(
                code, Messages::Format(u"ERR_NET_FTP_STALLED"_s,
                                       {m_serverName, command.mid(5), QString::number(m_limits.LowSpeedSeconds)}));
        m_serverStoppedAnswering = true;
        // No command was sent when the time ran out while connecting, so the general text at the
        // end serves instead.
        if (!command.isEmpty())
            throw CInternetException(code,
                                     Messages::Format(u"ERR_NET_FTP_NO_REPLY"_s,
                                                      {m_serverName, command, QString::number(m_limits.ReplySeconds)}));
        break;
    }
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        if (!command.isEmpty())
            throw CInternetException(code, Messages::Format(u"ERR_NET_FTP_CLOSED"_s, {m_serverName, command}));
        break;
    default:
        break;
    }
    // curl does not fill the buffer for every error; the standard text of the code stands in for
    // an empty one.
    const CUnicodeString detail = QString::fromUtf8(m_errorBuffer.constData());
    throw CInternetException(
        code, Messages::Format(
                  u"ERR_NET_FTP_FAILED"_s,
                  {m_serverName, detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(CURLcode(code))) : detail}));
}
} // namespace Internet
