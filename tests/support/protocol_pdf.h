// A protocol printed as the lab prints it: LibreOffice (soffice, when it is on the
// PATH) writes the workbook as a PDF into <build>/artifacts/protocol-pdf/<kind>.pdf,
// and poppler's pdfinfo and pdftotext tell its pages and the text of its first page.
// Without them nothing is printed and the caller shows the notice.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <iostream>

namespace kord4::test {

struct PrintedProtocol {
    QString notice;  // why nothing was printed; empty when it was
    QString pdf;
    int pages = 0;
    QStringList firstPage;  // the lines of the first page, as laid out
};

inline QString RunForOutput(const QString& program, const QStringList& args, bool& ok)
{
    QProcess p;
    p.start(program, args);
    // A bound for a hung program, not a pause: the call returns as soon as it is done.
    ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// `profile` names LibreOffice's user profile in the build folder: one per test that
// prints, so that tests printing at the same time do not meet, and a test printing
// several protocols sets its profile up once.
inline PrintedProtocol PrintProtocol(const QString& workbook, const QString& kind, const QString& profile = {})
{
    PrintedProtocol printed;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice.isEmpty()) {
        printed.notice = QStringLiteral("soffice is not on the PATH: the protocol is not printed as a PDF");
        return printed;
    }
    if (pdfinfo.isEmpty() || pdftotext.isEmpty()) {
        printed.notice = QStringLiteral("pdfinfo or pdftotext (poppler-utils) is missing: the PDF is not read");
        return printed;
    }
    const QString folder = QStringLiteral(KORD4_BINARY_DIR "/artifacts/protocol-pdf");
    QDir().mkpath(folder);
    const QString profileDir = QStringLiteral(KORD4_BINARY_DIR "/soffice-profile-") + (profile.isEmpty() ? kind : profile);
    QTemporaryDir out;
    QFile::copy(workbook, out.filePath(kind + ".xlsx"));
    bool ok = false;
    RunForOutput(soffice,
                 {"--headless", "--norestore", "-env:UserInstallation=" + QUrl::fromLocalFile(profileDir).toString(),
                  "--convert-to", "pdf", "--outdir", out.path(), out.filePath(kind + ".xlsx")},
                 ok);
    printed.pdf = folder + "/" + kind + ".pdf";
    QFile::remove(printed.pdf);
    if (!ok || !QFile::copy(out.filePath(kind + ".pdf"), printed.pdf)) {
        printed.notice = QStringLiteral("soffice did not print ") + workbook;
        printed.pdf.clear();
        return printed;
    }
    for (const QString& line : RunForOutput(pdfinfo, {printed.pdf}, ok).split('\n'))
        if (line.startsWith("Pages:"))
            printed.pages = line.mid(6).trimmed().toInt();
    printed.firstPage = RunForOutput(pdftotext, {"-layout", "-f", "1", "-l", "1", printed.pdf, "-"}, ok).split('\n');
    return printed;
}

// Whether a line of the page holds the whole text (blanks between its words as laid out).
inline bool OnOneLine(const QStringList& lines, const QString& text)
{
    const QString want = text.simplified();
    for (const QString& line : lines)
        if (line.simplified().contains(want))
            return true;
    return false;
}

}  // namespace kord4::test
