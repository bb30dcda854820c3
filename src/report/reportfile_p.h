#pragma once

// Shared by the platform files of reportfile.h; nothing else includes it.

#include "report/reportfile.h"

#include <QString>
#include <QStringView>

namespace kvt::detail {

// The temporary file's name is short, so any name that fits the file system
// can be saved, again and again.
QString temporaryName();
// Whether `name` is one that temporaryName() gives.
bool isTemporaryName(QStringView name);

// A temporary file left by a save that was killed is removed by a later one
// once it is this old, so that a save still running elsewhere keeps its own.
constexpr qint64 StaleTemporaryAge = 60; // seconds

WriteResult failure(SaveFailure kind, const QString &systemText = {});

// The system's own words for an error, to stand inside a sentence.
QString systemReason(int error);

} // namespace kvt::detail
