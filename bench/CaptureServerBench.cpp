// Uploads 500 A4 black-and-white pages (G4 TIFF, 300 dpi) to the local capture-server test peer through the
// file service client, then posts the same request bodies with the curl program over one connection, and
// prints both times and their ratio (the client's time over curl's), the ratio last.

#include "BenchSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Server/FileService.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/CaptureServerProcess.h" // the test peer's launcher, from tests/

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <tiffio.h>

namespace
{
// One generated page serves both sides: its file goes to the client's uploads, and its bytes, read
// once, go into curl's prepared bodies. The client's loop runs first with object numbers 0 to 499;
// curl's requests carry 500 to 999, so they do not address the objects the client has just stored.
// The bodies and curl's configuration are written between the two timings and count in neither.
constexpr int kPages = 500;
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// A page of text-like lines: short black runs in bands, as a typed letter looks.
void WriteG4Page(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        Fail("cannot write the page");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Zero bits are white, so the zero-filled rows below come out as blank paper.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The whole page is one strip, so its G4 data is a single block.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The fixed seed gives the same page on every run, which keeps runs comparable.
    QRandomGenerator random(35);
    QByteArray row(kWidth / 8, '\0');
    QByteArray band(row);
    for (int y = 0; y < kHeight; ++y) {
        // A new pattern starts every 60 rows and repeats down the band. The step is 8 to 31
        // pixels, so each one moves on by at least a byte; x stays below 2280, so the highest
        // index is 284 in a row of 310 bytes.
        if (y % 60 == 0) {
            band.fill('\0');
            for (int x = 200; x < kWidth - 200; x += 8 + int(random.bounded(24)))
                band[x / 8] = char(random.bounded(256));
        }
        // Inside the margins the first 34 rows of each 60 carry text: row 360 (remainder 0) is
        // inked, row 394 (remainder 34) is white.
        const bool inText = y > 300 && y < kHeight - 300 && y % 60 < 34;
        row = inText ? band : QByteArray(kWidth / 8, '\0');
        // After an assignment from the band the row shares its bytes; data() detaches them, so the
        // band stays intact for the next rows.
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            Fail("cannot write the page");
    }
    // Closing writes out the last data and the TIFF directory; the file cannot be read back before
    // this.
    TIFFClose(tiff);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    PointXdgAt(home.path());
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    CCaptureServerProcess server;
    if (!server.Start())
        Fail("the test peer did not start");

    const QString page = home.filePath(QStringLiteral("page.tif"));
    WriteG4Page(page);
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly))
        Fail("cannot read the page");
    const QByteArray bytes = file.readAll();
    std::printf("page: %lld bytes (G4, %dx%d)\n", qlonglong(bytes.size()), kWidth, kHeight);

    CFileServiceClient client(server.Root(), QString(), QString());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPages; ++i)
        UploadFile(client, {0, 1, 1, 1, i}, QStringLiteral("Page %1").arg(i), 0, page);
    const double clientMs = double(timer.nsecsElapsed()) / 1e6;

    // The same requests for curl: one Save and one Checksum per page, over one connection.
    const QByteArray url = client.GetUrl();
    QFile config(home.filePath(QStringLiteral("curl.conf")));
    if (!config.open(QIODevice::WriteOnly))
        Fail("cannot write the curl configuration");
    // The body and the Content-Type header must name the same boundary, or the server cannot split
    // the parts.
    const QByteArray boundary = "18c4f2a1";
    for (int i = 0; i < kPages; ++i) {
        const CFileServiceObject object{0, 1, 1, 1, kPages + i};
        const QString name = QStringLiteral("Page %1").arg(i);
        const QString save = home.filePath(QStringLiteral("save%1.bin").arg(i));
        const QString checksum = home.filePath(QStringLiteral("sum%1.bin").arg(i));
        // Both files are flushed and closed as they go out of scope at the end of each turn, long
        // before curl reads them.
        QFile saveFile(save);
        QFile checksumFile(checksum);
        if (!saveFile.open(QIODevice::WriteOnly) || !checksumFile.open(QIODevice::WriteOnly))
            Fail("cannot write a body");
        saveFile.write(FileServiceMultipartBody("Save", boundary, object, 0, EncodeStreamName(name), std::nullopt,
                                                bytes.constData(), bytes.size()));
        checksumFile.write(FileServiceFormBody("Checksum", object, 1, PercentEncode(name)));
        // "next" separates the requests; one after the last would start an empty one.
        config.write(QByteArray(i > 0 ? "next\n" : "") + "url = \"" + url + "\"\ndata-binary = \"@" +
                     QFile::encodeName(save) + "\"\nheader = \"Content-Type: multipart/form-data, boundary=" +
                     boundary + "\"\nheader = \"Expect:\"\noutput = \"/dev/null\"\n");
        // The empty "Expect:" header stops curl from asking for a "100 Continue" first, which
        // could add a wait to a large request.
        config.write("next\nurl = \"" + url + "\"\ndata-binary = \"@" + QFile::encodeName(checksum) +
                     "\"\nheader = \"Content-Type: application/x-www-form-urlencoded\"\nheader = \"Expect:\"\n"
                     "output = \"/dev/null\"\n");
    }
    config.close();
    QProcess curl;
    // Curl's time includes starting the process and reading its configuration and 1,000 body
    // files.
    timer.restart();
    curl.setProcessChannelMode(QProcess::ForwardedChannels);
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-K"), config.fileName()});
    // The -1 lifts the default limit of 30 seconds; the wait also returns false if curl could not
    // be started.
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
        Fail("curl failed");
    const double curlMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("client: %d pages in %.0f ms (%.2f ms per page)\n", kPages, clientMs, clientMs / kPages);
    std::printf("curl:   %d pages in %.0f ms (%.2f ms per page)\n", kPages, curlMs, curlMs / kPages);
    // A ratio of 1.00 means equal times; 1300 ms against 1000 ms gives 1.30. The goal is only
    // printed and does not affect the exit code.
    std::printf("ratio client/curl: %.2f (goal: at most 1.30)\n", clientMs / curlMs);
    return 0;
}
