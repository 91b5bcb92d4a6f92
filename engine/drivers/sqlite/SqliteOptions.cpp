/*
 * Turns the text of driver options into typed settings and refuses anything it does not know with
 * InvalidOption. Parsing a driver string splits it into items, resolves each item's name and
 * passes the result to Set, which checks the value and stores it. A single option may come without
 * a value, but within a driver string each needs one. The two name functions lead back from a
 * setting to its word.
 */
#include "engine/drivers/sqlite/SqliteOptions.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/driver/DriverString.h"

namespace TavorenDrv {

namespace {

// One day, 86,400,000 ms, which fits an int32_t, so the cast in Set loses nothing.
constexpr int64_t kMaxBusyMs = 24LL * 3600 * 1000;

[[noreturn]] void Invalid(const std::string& what) {
    throw EngineError(ErrorCode::InvalidOption, what);
}

// Compares exactly, so the value must already be in upper case. Invalid does not return, which is
// why no return follows it.
SqliteJournal JournalFrom(const std::string& v) {
    if (v == "WAL") return SqliteJournal::Wal;
    if (v == "DELETE") return SqliteJournal::Delete;
    if (v == "TRUNCATE") return SqliteJournal::Truncate;
    if (v == "MEMORY") return SqliteJournal::Memory;
    Invalid("JOURNAL takes WAL, DELETE, TRUNCATE or MEMORY, not " + v);
}

SqliteSync SyncFrom(const std::string& v) {
    if (v == "FULL") return SqliteSync::Full;
    if (v == "NORMAL") return SqliteSync::Normal;
    Invalid("SYNCHRONOUS takes FULL or NORMAL, not " + v);
}

}  // namespace

// A missing value is no error here: sValue stays empty, and the caller decides whether that is
// allowed.
SqliteOption SqliteOption::Parse(std::string_view item) {
    DriverString::Item split = DriverString::Split(item);
    const std::string& name = split.sName;
    SqliteOption o;
    if (name == "BUSYTIMEOUT") {
        o.eName = Name::BusyTimeout;
    } else if (name == "JOURNAL") {
        o.eName = Name::Journal;
    } else if (name == "SYNCHRONOUS") {
        o.eName = Name::Synchronous;
    } else if (name == "CODEPAGE") {
        o.eName = Name::CodePage;
    } else {
        Invalid("unknown SQLITE option " + name);
    }
    o.sValue = std::move(split.sValue);
    return o;
}

SqliteOptions SqliteOptions::Parse(std::string_view driverString) {
    SqliteOptions options;
    for (const DriverString::Item& item : DriverString::Items(driverString)) {
        const SqliteOption o = SqliteOption::Parse(item.sText);
        if (!o.sValue) {
            Invalid("the option " + std::string(item.sText) + " needs a value");
        }
        // An option given twice is simply set twice, so the later one holds.
        options.Set(o);
    }
    return options;
}

void SqliteOptions::Set(const SqliteOption& option) {
    // Throws std::bad_optional_access when the option carries no value, so callers check that
    // first.
    const std::string& v = option.sValue.value();
    switch (option.eName) {
        case SqliteOption::Name::BusyTimeout: {
            const auto ms = Text::ParseInteger(v);
            // Text that is no number, a negative one and one above a day share the same error; 0
            // is accepted.
            if (!ms || *ms < 0 || *ms > kMaxBusyMs) {
                Invalid("BUSYTIMEOUT takes milliseconds, not " + v);
            }
            nBusyMs = static_cast<int32_t>(*ms);
            break;
        }
        case SqliteOption::Name::Journal:
            eJournal = JournalFrom(v);
            break;
        case SqliteOption::Name::Synchronous:
            eSync = SyncFrom(v);
            break;
        case SqliteOption::Name::CodePage:
            eCodePage = Tavoren::Codecs::CodePageNamed(v);
            if (!eCodePage) {
                Invalid("CODEPAGE takes WINDOWS-1252, ISO-8859-1 or ISO-8859-15, not " + v);
            }
            break;
    }
}

std::string_view SqliteOptions::JournalName(SqliteJournal j) {
    switch (j) {
        case SqliteJournal::Wal:
            return "WAL";
        case SqliteJournal::Delete:
            return "DELETE";
        case SqliteJournal::Truncate:
            return "TRUNCATE";
        case SqliteJournal::Memory:
            return "MEMORY";
    }
    // Reached only by a value outside the enumerators.
    return "WAL";
}

std::string_view SqliteOptions::SyncName(SqliteSync s) {
    // Whatever is not Normal is reported as FULL, the stricter mode.
    return s == SqliteSync::Normal ? "NORMAL" : "FULL";
}

}  // namespace TavorenDrv
