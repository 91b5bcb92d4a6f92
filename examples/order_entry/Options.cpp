/*
 * Turns the command line into an Options value, starting from the defaults and overwriting them as
 * arguments are read from left to right. When an option is repeated, the last one wins, and the
 * first bad argument ends the parse with an exception.
 */
#include "Options.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace OrderEntry {

namespace {

constexpr std::int32_t kMaxRows = 10'000'000;

std::int32_t ParseRows(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All the text must be used up: "12x" stops at the x and is refused. Empty text and numbers
    // too large for 32 bits are reported through ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxRows) {
        throw std::invalid_argument("invalid --rows '" + std::string(text) +
                                    "': a whole number from 1 to " + std::to_string(kMaxRows));
    }
    return value;
}

}  // namespace

Options ParseOptions(std::span<const char* const> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Parsing goes on after a help request, so a bad argument further along still throws.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        // Both "--rows 500" and "--rows=500".
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Splits at the first equals sign only, so a value may contain others: "--db=host=x" gives
        // the value "host=x".
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--rows" && name != "--driver" && name != "--db" && name != "--owner") {
            throw std::invalid_argument("unknown argument '" + std::string(arg) + "'");
        }
        // Tells a missing value from an empty one: "--driver=" has a value, the empty text, and is
        // refused further down instead of taking the next argument.
        if (!value) {
            if (i + 1 == args.size()) {
                throw std::invalid_argument(std::string(name) + " needs a value");
            }
            // Takes the next argument whatever it looks like and steps over it, so "--driver
            // --help" sets the driver to "--help".
            value = args[++i];
        }
        if (name == "--rows") {
            options.rows = ParseRows(*value);
        } else if (name == "--driver") {
            if (value->empty()) throw std::invalid_argument("--driver needs a driver name");
            options.driver = std::string(*value);
        } else {
            // --db and --owner are one option: the OWNER of every file.
            if (value->empty()) throw std::invalid_argument(std::string(name) + " needs a value");
            options.database = std::string(*value);
        }
    }
    return options;
}

std::optional<std::string> Options::DatabaseFile() const {
    std::string upper = driver;
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char. Only the copy is changed, so "sqlite" matches below while the driver keeps its
    // spelling.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "SQLITE" || database == ":memory:") return std::nullopt;
    return database;
}

std::string Usage(const std::string& program) {
    return "usage: " + program +
           " [--rows N] [--driver NAME] [--owner OWNER]\n"
           "\n"
           "Enters customers, products, orders and order lines, then looks them up,\n"
           "browses a view, evaluates expressions, updates, rolls back and stores\n"
           "documents, checking every statement.\n"
           "\n"
           "  --rows N         orders to enter (default 2000)\n"
           "  --driver NAME    driver of every file (default SQLITE; MEMORY keeps the\n"
           "                   data in the process)\n"
           "  --owner OWNER    the files' OWNER: for SQLITE the database file\n"
           "                   (default order_entry.db in the working directory;\n"
           "                   :memory: keeps it in the process), for POSTGRESQL\n"
           "                   a libpq connection string or URI\n"
           "  --db DATABASE    the same as --owner\n";
}

}  // namespace OrderEntry
