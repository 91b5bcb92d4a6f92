/*
 * Decides whether a label can stand unchanged as a C++ name and, when it cannot, returns the
 * reason as a phrase that reads on after the label. IdentifierFault tests the shape first, then
 * the reserved forms, then the word table, and the first test that fails supplies the answer.
 * Later tests lean on the first: once it has passed, the label is known to be non-empty. Nothing
 * is kept between calls.
 */
#include "declarations/Identifiers.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace TavorenDeclarations {

namespace {

// Matched whole and case-sensitively, so class is refused while Class passes. The last five
// entries are not reserved words of the language: final, override, import and module have meaning
// only in certain places and main is the program's entry function, yet a label equal to one of
// them is refused the same way.
constexpr std::string_view kKeywords[] = {"alignas",       "alignof",     "and",
                                          "and_eq",        "asm",         "auto",
                                          "bitand",        "bitor",       "bool",
                                          "break",         "case",        "catch",
                                          "char",          "char8_t",     "char16_t",
                                          "char32_t",      "class",       "compl",
                                          "concept",       "const",       "consteval",
                                          "constexpr",     "constinit",   "const_cast",
                                          "continue",      "co_await",    "co_return",
                                          "co_yield",      "decltype",    "default",
                                          "delete",        "do",          "double",
                                          "dynamic_cast",  "else",        "enum",
                                          "explicit",      "export",      "extern",
                                          "false",         "float",       "for",
                                          "friend",        "goto",        "if",
                                          "inline",        "int",         "long",
                                          "mutable",       "namespace",   "new",
                                          "noexcept",      "not",         "not_eq",
                                          "nullptr",       "operator",    "or",
                                          "or_eq",         "private",     "protected",
                                          "public",        "register",    "reinterpret_cast",
                                          "requires",      "return",      "short",
                                          "signed",        "sizeof",      "static",
                                          "static_assert", "static_cast", "struct",
                                          "switch",        "template",    "this",
                                          "thread_local",  "throw",       "true",
                                          "try",           "typedef",     "typeid",
                                          "typename",      "union",       "unsigned",
                                          "using",         "virtual",     "void",
                                          "volatile",      "wchar_t",     "while",
                                          "xor",           "xor_eq",      "final",
                                          "override",      "import",      "module",
                                          "main"};

// The cast matters because std::isalpha is undefined for negative values other than EOF, and a
// plain char may be negative.
bool IsStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsPart(char c) { return IsStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<std::string> IdentifierFault(std::string_view label) {
    // The empty test must come first, since front() on an empty view is undefined.
    if (label.empty() || !IsStart(label.front()) ||
        !std::all_of(label.begin(), label.end(), IsPart)) {
        return "is not an identifier (a letter or _, then letters, digits or _)";
    }
    // A lone _ skips this test and _a passes it, while _A and __a are refused.
    if (label.size() > 1 && label[0] == '_' &&
        (label[1] == '_' || std::isupper(static_cast<unsigned char>(label[1])) != 0)) {
        return "is a name the C++ implementation reserves";
    }
    // Catches a double underscore further in, such as a__b; one at the start was already answered
    // above.
    if (label.find("__") != std::string_view::npos) {
        return "is a name the C++ implementation reserves (it holds __)";
    }
    if (std::find(std::begin(kKeywords), std::end(kKeywords), label) != std::end(kKeywords)) {
        return "is a C++ keyword";
    }
    return std::nullopt;
}

}  // namespace TavorenDeclarations
