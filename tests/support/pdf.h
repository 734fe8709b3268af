#pragma once
// Running a command-line tool, and reading printed PDF files back with
// poppler-utils (pdftotext, pdfimages).

#include <QList>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace testsupport {

// The tool's standard output. A missing tool, or one that fails, fails the
// test and gives an empty string.
inline QString runTool(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " not found";
        return QString();
    }
    const ProgramRun run = runProgram(exe, args);
    if (run.exitCode != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << run.err.toStdString();
        return QString();
    }
    return run.out;
}

// The printed text's non-empty lines, trimmed, ligatures ("ff") spelt out,
// without the page numbers that QTextDocument::print puts at each foot.
inline QStringList pdfLines(const QString &pdf)
{
    static const QRegularExpression pageNumber(QStringLiteral("^\\d+$"));
    QStringList out;
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const QString &l : text.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty() && !pageNumber.match(t).hasMatch())
            out << t;
    }
    return out;
}

// Sizes of the pictures in the PDF, in page order.
inline QList<QSize> pdfImageSizes(const QString &pdf)
{
    QList<QSize> sizes;
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines, then: page num type width height ...
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() > 4 && f[2] == QLatin1String("image"))
            sizes << QSize(f[3].toInt(), f[4].toInt());
    }
    return sizes;
}

} // namespace testsupport
