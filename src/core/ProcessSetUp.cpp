/*
 * Brings up the process-wide services in a fixed order, once, behind a static initialiser. The
 * steps share one sink list: crash reporting, the log file and standard error each append to it
 * before it becomes the loggers' default. The translator and the server environment follow, so
 * what they log reaches those sinks.
 */
#include "core/ProcessSetUp.h"

#include "core/BuildSettings.h"
#include "core/DebugModeManager.h"
#include "core/JsonHelpers.h"
#include "core/MultiLangTranslator.h"
#include "core/ProductConstant.h"
#include "core/Sentry/SentryUtil.h"
#include "core/Settings.h"
#include "core/Singleton.h"

#include <iostream>

namespace qv {

namespace {

const log::Logger systemLogger{"system"};
const log::Logger sentryLogger{"sentry"};

// Built on first use, so it does not depend on the order in which globals are initialised. The
// list has no lock of its own; its additions all happen inside the one set-up run.
log::Sinks& installedSinks()
{
    static log::Sinks sinks;
    return sinks;
}

void setUpCrashReporting(const std::string& hostDescription)
{
    sentry::Config config;
    config.dsn = build::crashReportDsn;
    config.databasePath = (product_constant::std_path::appData() / ".qv_sentry").string();
    config.handlerPath = (product_constant::std_path::resource() / "crashpad_handler").string();
    config.release = fmt::format("{}@{}", build::bundleIdentifier, build::version);
    // An empty host description gives "plugin@Unknown".
    config.environment = fmt::format("{}@{}", "plugin", hostDescription.empty() ? "Unknown" : hostDescription);
    config.sampleRate = 1.0;
    config.debug = false;

    auto client = sentry::createSentryClient(config);
    // A failed client costs only the crash-report sink; the set-up goes on with the others.
    if (client.hasError()) {
        sentryLogger.warn("{}", sentry::createErrorText(client.error()));
        return;
    }
    sentryLogger.info("sentry client created");
    crashkit::setWarningHandler([](std::string line) { sentryLogger.warn("{}", line); });
    installedSinks().list.push_back(std::make_shared<SentrySink>(std::move(client).value(), log::Level::ERROR));
}

bool runSetUp(const std::string& hostDescription)
{
    // 1. The only step whose failure stops the processor's construction.
    std::filesystem::create_directories(product_constant::std_path::doc());

    // 2. Read before the resource folder is first worked out.
    auto& debugMode = Singleton<DebugModeManager>::GetInstance();
    // Step 4 also needs these switches, as it passes debugLogEnabled() to the file sink.
    debugMode.readFrom(product_constant::docPath() / "debug.json");

    // 3.
    setUpCrashReporting(hostDescription);

    // 4.
    installedSinks().list.push_back(
        log::checkLogFileAndCreateFileSink(product_constant::logFolderPath(), debugMode.debugLogEnabled()));

    // 5.
    installedSinks().list.push_back(std::make_shared<log::StaticStreamSink<std::cerr>>(log::Level::INFO));

    // 6. From here on every logger writes to these sinks.
    log::Sinks::setDefaultSinks(installedSinks());

    // 7.
    Singleton<util::MultiLangTranslator>::Init();

    // 8.
    setUpEnvironment();
    // The value only serves to initialise the static in setUpProcessOnce.
    return true;
}

} // namespace

void setUpProcessOnce(const std::string& hostDescription)
{
    // The language lets one thread run this initialiser while others wait, and reruns it if it
    // threw. As the folder is created first, a retry after that failure starts with an empty sink
    // list. The host description of later calls is ignored.
    [[maybe_unused]] static const bool done = runSetUp(hostDescription);
}

const log::Sinks& processLogSinks()
{
    // The list is empty until the set-up has run.
    return installedSinks();
}

void setUpEnvironment()
{
    constexpr std::string_view key = "paymentMode";
    const auto settings = tarn_settings::load();
    const auto mode = json::getElementAs<std::string>(settings, key);
    // Without a usable value the environment keeps the mode it had.
    if (mode.hasError()) {
        systemLogger.info("could not find \"{}\"", key);
        return;
    }
    // The match is case-sensitive: "staging" ends in the warning below and changes nothing.
    if (mode.value() == "Staging") {
        EnvironmentManager::instance().lock()->setMode(EnvironmentManager::Mode::staging);
    } else if (mode.value() == "Production") {
        EnvironmentManager::instance().lock()->setMode(EnvironmentManager::Mode::production);
    } else {
        systemLogger.warn("invalid value for \"{}\": {}", key, mode.value());
    }
}

} // namespace qv
