// Exports a batch of 500 black-and-white A4 pages at 300 dots per inch, as 50 documents of 10 pages in
// multipage TIFF G4, to an FTP server on 127.0.0.1 (the tests' server over Debian's pyftpdlib), and uploads
// the same files (the exported tree) with one `curl -T` in the same run, the two taking turns. Prints the
// ratio of the export's time to curl's last (goal: within 1.3 times). The export of the same batch to a
// folder is timed too: the difference is what the upload adds to the writing of the images, which the
// uploads overlap.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "Export/BatchExporter.h"
#include "LetterBatch.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/FtpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kDocuments = 50;
constexpr int kPagesPerDocument = 10;
constexpr int kPages = kDocuments * kPagesPerDocument;
constexpr int kRepeats = 5;

double BestSeconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    return ::BestSeconds(prepare, work, kRepeats);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();

    CWorkspace workspace(nullptr);
    workspace.Open();
    QList<QStringList> documentPages;
    CBatch* batch = LetterBatch::Create(workspace, home.path(), kDocuments, kPagesPerDocument, documentPages);

    const CFtpTestServer server(home.filePath(u"server"_s));
    if (!server.Port())
        Fail(server.Error().toLocal8Bit().constData());
    const QString uploads = server.UserFolder();
    const auto clean = [&] {
        QDir(uploads).removeRecursively();
        QDir().mkpath(uploads);
    };

    CExportOptions options;
    options.ToFTP.URL = server.Url(u"/"_s);
    options.ToFTP.LoginType = FtpLoginType::Authorized;
    options.ToFTP.Login = CFtpTestServer::UserName;
    options.ToFTP.Password = CFtpTestServer::Password;
    options.ToFTP.ImageSavingOptions.Format = ImageFormat::Tif;
    options.ToFTP.ImageSavingOptions.Color = ImageColor::BlackWhite;
    options.ToFTP.ImageSavingOptions.Quality = ImageQuality::Best;
    options.ToFolder.Path = home.filePath(u"folder"_s);
    options.ToFolder.ImageSavingOptions = options.ToFTP.ImageSavingOptions;
    const auto exportTo = [&](int32_t destination) {
        CBatchExporter exporter(batch, nullptr, 1);
        CHashTable<int32_t> exported;
        CUnicodeString resultPath;
        CUnicodeString itemToRemove;
        if (!exporter.Export(destination, options, resultPath, exported, itemToRemove))
            Fail("the export failed");
    };
    const double folderSeconds = BestSeconds(
        [&] {
            QDir(options.ToFolder.Path).removeRecursively();
            QDir().mkpath(options.ToFolder.Path);
        },
        [&] { exportTo(ExportDestination::Folder); });

    // The files as the export makes them, kept beside the server's folder for curl.
    clean();
    exportTo(ExportDestination::FTP);
    const QString files = home.filePath(u"files"_s);
    QDir(files).removeRecursively();
    QDir().rename(uploads, files);
    QStringList names = QDir(files + u"/Letters"_s).entryList(QDir::Files);
    if (names.size() != kDocuments)
        Fail("the export did not make one file per document");
    for (QString& name : names)
        name = u"Letters/"_s + name;
    const QString description = files + u"/Letters.xml"_s;
    const auto uploadWithCurl = [&] {
        // One curl for the whole tree, over one connection and with active data connections, as the export
        // does.
        QStringList arguments{u"-s"_s,
                              u"-S"_s,
                              u"--ftp-create-dirs"_s,
                              u"--ftp-port"_s,
                              u"-"_s,
                              u"--user"_s,
                              CFtpTestServer::UserName + u':' + CFtpTestServer::Password};
        arguments << u"-T"_s << description << server.Url(u"/"_s);
        for (const QString& name : std::as_const(names))
            arguments << u"-T"_s << files + u'/' + name << server.Url(u"/Letters/"_s);
        QProcess curl;
        curl.start(u"curl"_s, arguments);
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
            Fail("curl failed (Debian package curl)");
    };
    // The export and curl take turns, so that both meet the same load of the machine.
    double exportSeconds = 1e300;
    double curlSeconds = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        exportSeconds = std::min(exportSeconds, ::BestSeconds(
                                                    clean, [&] { exportTo(ExportDestination::FTP); }, 1));
        curlSeconds = std::min(curlSeconds, ::BestSeconds(clean, uploadWithCurl, 1));
    }

    std::printf("export to a folder, TIFF G4: %.1f pages/s\n", kPages / folderSeconds);
    std::printf("export to FTP, TIFF G4: %.1f pages/s\n", kPages / exportSeconds);
    std::printf("upload time of the export (FTP minus folder) / curl -T: %.2f\n",
                (exportSeconds - folderSeconds) / curlSeconds);
    std::printf("curl -T of the same files: %.1f pages/s\n", kPages / curlSeconds);
    std::printf("ratio export / curl -T, TIFF G4 to FTP: %.2f (goal 1.30)\n", exportSeconds / curlSeconds);
    return 0;
}
