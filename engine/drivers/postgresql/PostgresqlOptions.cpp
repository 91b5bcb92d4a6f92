/*
 * Reads and answers the driver's options. Parse, for a whole driver string, and Send, for one
 * command, both go through Take, which checks a value before storing it and returns the current
 * setting. Only the busy timeout is stored.
 */
#include "engine/drivers/postgresql/PostgresqlOptions.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/drivers/postgresql/PostgresqlText.h"
#include "record/codecs/CodePage.h"

namespace TavorenDrv {

namespace {

// One day, 86,400,000 ms, which fits the int32_t that Take narrows to.
constexpr int64_t kMaxBusyMs = 24LL * 3600 * 1000;

[[noreturn]] void Invalid(const std::string& what) {
    throw EngineError(ErrorCode::InvalidOption, what);
}

}  // namespace

PostgresqlOptions PostgresqlOptions::Parse(std::string_view driverString) {
    PostgresqlOptions options;
    for (const DriverString::Item& item : DriverString::Items(driverString)) {
        // A bare name is a question, which only Send can answer. When an option is repeated, the
        // last value stands.
        if (!item.sValue) {
            Invalid("the option " + std::string(item.sText) + " needs a value");
        }
        options.Take(item);
    }
    return options;
}

std::string PostgresqlOptions::Send(std::string_view command) {
    return Take(DriverString::Split(command));
}

std::string PostgresqlOptions::Take(const DriverString::Item& item) {
    const std::string& name = item.sName;
    if (name == "BUSYTIMEOUT") {
        if (item.sValue) {
            const auto ms = Text::ParseInteger(*item.sValue);
            if (!ms || *ms < 0 || *ms > kMaxBusyMs) {
                Invalid("BUSYTIMEOUT takes milliseconds, not " + *item.sValue);
            }
            m_nBusyMs = static_cast<int32_t>(*ms);
        }
        return std::to_string(m_nBusyMs);
    }
    if (name == "CODEPAGE") {
        const std::string_view page = Tavoren::Codecs::CodePageName(PostgresqlText::kRecordPage);
        // Compares the page the name resolves to, not its spelling. Nothing is stored, as the page
        // is fixed.
        if (item.sValue &&
            Tavoren::Codecs::CodePageNamed(*item.sValue) != PostgresqlText::kRecordPage) {
            Invalid("the POSTGRESQL driver stores record text in " + std::string(page) +
                    " only, not " + *item.sValue);
        }
        return std::string(page);
    }
    if (name == "JOURNAL" || name == "SYNCHRONOUS") {
        Invalid(name + " is an option of the SQLITE driver; the server keeps its own journal");
    }
    // Invalid never returns, so this path needs no return value.
    Invalid("unknown POSTGRESQL option " + name);
}

}  // namespace TavorenDrv
