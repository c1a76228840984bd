#pragma once

#include "Support/CaptureServerProcess.h"
#include "Support/TempHomeTest.h"
#include "Support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// A document of the server's data: its batch, its identifier and its pages.
inline QJsonObject ServerDocument(int batchId, int id, const QList<int>& pageIds = {})
{
    QJsonArray pages;
    for (const int pageId : pageIds)
        pages.append(QJsonObject{{QStringLiteral("Id"), pageId}});
    return {{QStringLiteral("BatchId"), batchId}, {QStringLiteral("Id"), id}, {QStringLiteral("Pages"), pages}};
}

// Server data of the rescan task 61 (project 2, taken: state 4) of the server batch 70 "Returned", whose
// documents (of batch 70) the task all asks for again.
inline QJsonObject RescanTaskData(const QJsonArray& documents)
{
    QJsonArray taskDocuments;
    for (const QJsonValue document : documents)
        taskDocuments.append(
            QJsonObject{{QStringLiteral("BatchId"), 70},
                        {QStringLiteral("DocumentId"), document.toObject().value(QStringLiteral("Id"))}});
    return {{QStringLiteral("tasks"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("Id"), 61}, {QStringLiteral("ProjectId"), 2}, {QStringLiteral("Status"), 4}}}},
            {QStringLiteral("taskDocuments"), QJsonObject{{QStringLiteral("61"), taskDocuments}}},
            {QStringLiteral("batches"),
             QJsonArray{QJsonObject{{QStringLiteral("Id"), 70}, {QStringLiteral("Name"), QStringLiteral("Returned")}}}},
            {QStringLiteral("documents"), documents}};
}

// A test fixture with the local capture-server peer, started once for the suite; every test starts from
// empty server data. Base is the fixture it extends (a temporary home, or one with a workspace).
template <class Base>
class CaptureServerFixture : public Base
{
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<CCaptureServerProcess>();
        if (!s_server->Start())
            s_server.reset();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(s_server) << "the capture-server test peer did not start";
        s_server->Load({});
        s_server->TakeRequests();
    }

    static CCaptureServerProcess& Server() { return *s_server; }

    inline static std::unique_ptr<CCaptureServerProcess> s_server;
};

// A test with its own home and the capture-server peer.
class CaptureServerTest : public CaptureServerFixture<TempHomeTest>
{
protected:
    QString WriteFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
};
