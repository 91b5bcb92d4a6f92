#include "eval/ExpressionPreParser.h"

#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

constexpr char32_t kApostrophe = U'\'';

bool IsNameStart(char32_t c) { return c == U'_' || TextCodec::IsAlnum(c); }

// The colon joins a prefix to a field label: PRE:CODE is one name.
bool IsNameChar(char32_t c) { return c == U':' || IsNameStart(c); }

std::size_t SkipBlanks(std::u32string_view in, std::size_t i) {
    while (i < in.size() && TextCodec::IsSpace(in[i])) ++i;
    return i;
}

std::u32string Upper(std::u32string_view name) {
    std::u32string upper(name);
    for (char32_t& c : upper) c = TextCodec::ToUpper(c);
    return upper;
}

// NAME('NAME' - the start of every rewritten call.
void OpenCall(std::u32string& out, const std::u32string& name) {
    out += name;
    out += U"('";
    out += name;
    out += U"'";
}

// A literal runs to the next apostrophe, or to the end when left open; a
// doubled apostrophe is simply a literal closed and another opened.
std::size_t CopyLiteral(std::u32string_view in, std::size_t begin, std::u32string& out) {
    const std::size_t close = in.find(kApostrophe, begin + 1);
    const std::size_t end = close == std::u32string_view::npos ? in.size() : close + 1;
    out += in.substr(begin, end - begin);
    return end;
}

}  // namespace

std::string ExpressionPreParser::Parse(std::string_view e, ParsedSet& parsed) const {
    return TextCodec::EncodeUtf8(Rewrite(TextCodec::DecodeUtf8(e), parsed));
}

ExpressionPreParser::Text ExpressionPreParser::Rewrite(TextView in, ParsedSet& parsed) const {
    Text out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        if (in[i] == kApostrophe) {
            i = CopyLiteral(in, i, out);
        } else if (IsNameStart(in[i])) {
            std::size_t end = i + 1;
            while (end < in.size() && IsNameChar(in[end])) ++end;
            i = RewriteName(in, i, end, out, parsed);
        } else {
            out += in[i++];
        }
    }
    return out;
}

std::size_t ExpressionPreParser::RewriteName(TextView in, std::size_t begin, std::size_t end,
                                             Text& out, ParsedSet& parsed) const {
    const Text name = Upper(in.substr(begin, end - begin));
    const Binding* binding = m_table.Find(TextCodec::EncodeUtf8(name));
    if (binding == nullptr) {
        out += in.substr(begin, end - begin);
        return end;
    }
    if (const auto* expression = std::get_if<BoundExpression>(binding)) {
        const std::string& text = expression->text;
        if (parsed.insert(text).second) {
            out += Rewrite(TextCodec::DecodeUtf8(text), parsed);
            parsed.erase(text);
        }
        return end;
    }
    OpenCall(out, name);
    if (std::holds_alternative<BoundVariable>(*binding)) {
        out += U")";
        return end;
    }
    out += U",";
    std::size_t next = SkipBlanks(in, end);
    if (std::holds_alternative<BoundArray>(*binding)) {
        // The index is taken as it stands, up to the bracket that closes it.
        if (next < in.size() && in[next] == U'[') ++next;
        const std::size_t close = in.find(U']', next);
        const std::size_t stop = close == TextView::npos ? in.size() : close;
        out += in.substr(next, stop - next);
        out += U")";
        return close == TextView::npos ? in.size() : close + 1;
    }
    // A function: its own argument list follows and is rewritten like any
    // other text, its closing parenthesis included.
    if (next < in.size() && in[next] == U'(') ++next;
    return next;
}

}  // namespace Tavoren
