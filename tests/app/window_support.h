#pragma once
// Shared by the window tests and their helper process.

#include <QIcon>
#include <QImage>
#include <QString>

#include "tests/support/store.h"
#include "tests/support/waitfor.h"
#include "tests/support/wavbuilder.h"

namespace windowtest {

using testsupport::waitFor;

using testsupport::clearStore;
using testsupport::rawStore;

// True when the icon shows the picture at `path`.
inline bool showsIcon(const QIcon &icon, const QString &path)
{
    const QImage expected = QIcon(path).pixmap(32, 32).toImage();
    return !expected.isNull() && icon.pixmap(32, 32).toImage() == expected;
}

} // namespace windowtest
