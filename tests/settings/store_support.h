#pragma once

#include <QString>

#include "settings/settingskeys.h"
#include "tests/support/printers.h"
#include "tests/support/store.h"

using testsupport::clearInitialisedStore;
using testsupport::clearStore;
using testsupport::rawStore;

// The helper program's path and the environment it runs in.
QString storeHelperPath();
