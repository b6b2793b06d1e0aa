/*
 * Reads and writes the small files that station tests use: settings text into a temporary folder,
 * log lines read back, fixed minimal settings, and the executable path fixed at build time by
 * DSP_BIN_DIR.
 */
#include "support/stationfixture.h"

#include <QDir>
#include <QFile>

QString WriteSettings(const QTemporaryDir& dir, const QString& ini, const QString& name)
{
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    // If the file does not open, the path is still returned and the file stays missing or
    // unchanged.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(ini.toUtf8());
    return path;
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A trailing newline leaves an empty last element after split, and this drops it: "a\nb\n"
    // gives two lines, while "a\n\nb" keeps its empty middle line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString MinimalSettings(const QString& extra)
{
    return QStringLiteral("[Servers]\nstVXServer=127.0.0.1\n"
                          "[Status Names]\nst1=A\nst2=B\nst3=C\nst4=D\nst5=E\nst6=F\nst7=G\n")
        + extra;
}

QString StationExecutable()
{
    return QStringLiteral(DSP_BIN_DIR "/Qorvel");
}
