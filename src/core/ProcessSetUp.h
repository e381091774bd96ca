#pragma once

// The services that exist once per process, started by the first processor:
// the documents folder, the debug switches, crash reporting, the log file and
// the log sinks, the text translator and the server environment. Everything
// it creates lives until the process exits.

#include "base/Log.h"

#include <string>

namespace qv {

// Runs the set-up on the first call; a concurrent first call waits for it,
// later calls do nothing. `hostDescription` names the host ("Unknown" when it
// is not recognised) for the crash reports. Throws std::filesystem_error when
// the documents folder cannot be created; the next call then tries again.
void setUpProcessOnce(const std::string& hostDescription);

// The sinks the set-up installed as the default list: the crash-report sink
// when its client was created, the log file, standard error.
const log::Sinks& processLogSinks();

// Reads "paymentMode" of the settings and selects the server environment.
void setUpEnvironment();

} // namespace qv
