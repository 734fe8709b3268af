#pragma once
// The paths the studio's take list names now, read as the file stands.

#include "audio/takelist.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace testsupport {

inline QStringList listedTakes()
{
    QFile f(TakeList::path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).object().value("takes").toArray())
        paths << v.toObject().value("path").toString();
    return paths;
}

} // namespace testsupport
