#pragma once
// Small helpers shared by the tests: settings files in a temporary program folder, the lines of
// a log file, the built station's executable.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary program folder with a settings file: writes `ini` (UTF-8) as VIRudedo.ini and
// returns its path.
QString WriteSettings(
    const QTemporaryDir& dir, const QString& ini, const QString& name = QStringLiteral("VIRudedo.ini"));

// The lines of a text file (CR LF or LF), without the line ends; empty when it is missing.
QStringList ReadLines(const QString& path);

// The smallest settings a station starts with: a cash server and the seven status names.
QString MinimalSettings(const QString& extra = {});

// Path of the built station executable.
QString StationExecutable();
