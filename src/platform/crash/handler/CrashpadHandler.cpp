// crashpad_handler --database <folder> --url <DSN>
// Sends the events waiting in the database folder, oldest first, until the
// folder is empty (exit 0) or the service cannot take more now (exit 1).
// A crash marker left there is not read: the next start of the kit sends it.
#include "platform/crash/Dsn.h"
#include "platform/crash/Outbox.h"
#include "platform/crash/Uploader.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    std::string database, url;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--database")
            database = argv[i + 1];
        else if (option == "--url")
            url = argv[i + 1];
    }
    const auto dsn = crashkit::parseDsn(url);
    if (database.empty() || !dsn) {
        std::fprintf(stderr, "usage: %s --database <folder> --url <DSN>\n", argv[0]);
        return 2;
    }
    crashkit::Outbox outbox(database);
    crashkit::HttpTransport transport;
    for (;;) {
        const auto outcome = crashkit::sendOldest(outbox, *dsn, transport);
        if (outcome.kind == crashkit::SendOutcome::empty)
            return 0;
        if (outcome.kind == crashkit::SendOutcome::failed) {
            std::fprintf(stderr, "crash reports: the service did not take an event (status %d)\n", outcome.status);
            return 1;
        }
    }
}
