#include "engine/drivers/sqlite/SqliteOptions.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

constexpr int64_t kMaxBusyMs = 24LL * 3600 * 1000;

[[noreturn]] void Invalid(const std::string& what) {
    throw EngineError(ErrorCode::InvalidOption, what);
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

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

SqliteOption SqliteOption::Parse(std::string_view item) {
    std::string_view s = Text::Trim(item);
    if (!s.empty() && s.front() == '/') {
        s.remove_prefix(1);
    }
    const size_t eq = s.find('=');
    const std::string name = Text::Upper(Text::Trim(s.substr(0, eq)));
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
    if (eq != std::string_view::npos) {
        o.sValue = Text::Upper(Text::Trim(s.substr(eq + 1)));
    }
    return o;
}

SqliteOptions SqliteOptions::Parse(std::string_view driverString) {
    SqliteOptions options;
    size_t i = 0;
    while (i < driverString.size()) {
        while (i < driverString.size() && IsSeparator(driverString[i])) {
            ++i;
        }
        size_t end = i;
        while (end < driverString.size() && !IsSeparator(driverString[end])) {
            ++end;
        }
        if (end > i) {
            SqliteOption o = SqliteOption::Parse(driverString.substr(i, end - i));
            if (!o.sValue) {
                Invalid("the option " + std::string(driverString.substr(i, end - i)) +
                        " needs a value");
            }
            options.Set(o);
        }
        i = end;
    }
    return options;
}

void SqliteOptions::Set(const SqliteOption& option) {
    const std::string& v = option.sValue.value();
    switch (option.eName) {
        case SqliteOption::Name::BusyTimeout: {
            const auto ms = Text::ParseInteger(v);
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
    return "WAL";
}

std::string_view SqliteOptions::SyncName(SqliteSync s) {
    return s == SqliteSync::Normal ? "NORMAL" : "FULL";
}

}  // namespace TavorenDrv
