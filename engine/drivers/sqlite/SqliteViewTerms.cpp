/*
 * Translates expression trees into SQL from the leaves up. Each piece carries its text, its kind
 * and, for integers, a bound on its magnitude; the operator above uses these to choose the SQL or
 * to refuse, and a refusal makes the whole term fail. Constants go into one parameter list shared
 * by the translations of a view, and the SQL names them by their place in it. Condition and
 * OrderValue are the ways in, and Bind later puts the list into the prepared statement.
 */
#include "engine/drivers/sqlite/SqliteViewTerms.h"

#include <sqlite3.h>

#include "engine/core/Text.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteKeyForms.h"
#include "engine/drivers/sqlite/SqliteSql.h"

namespace TavorenDrv {

namespace {

// Integers up to this magnitude stay exact through + - * in SQLite, which
// turns an overflowing result into a REAL.
constexpr uint64_t kMaxBound = uint64_t{1} << 62;

// Bounds are magnitudes, so Short gives 32768 for its lowest value, -32768. The default serves
// ULong, whose largest value is one below 2^32.
uint64_t BoundOf(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::Byte:
            return 255;
        case FieldKind::Short:
            return 32768;
        case FieldKind::UShort:
            return 65535;
        case FieldKind::Long:
            return uint64_t{1} << 31;
        default:
            return uint64_t{1} << 32;
    }
}

// Null marks an operator that is no comparison; Compare turns it into a refusal.
const char* OperatorOf(Op op) {
    switch (op) {
        case Op::Eq:
            return " = ";
        case Op::Ne:
            return " <> ";
        case Op::Lt:
            return " < ";
        case Op::Gt:
            return " > ";
        case Op::Le:
            return " <= ";
        case Op::Ge:
            return " >= ";
        default:
            return nullptr;
    }
}

// How many characters of a stored text the record buffer holds.
int32_t CharactersOf(const FieldDef& f) {
    // A CString gives one byte to its terminator and a PString one to its length, which counts to
    // 255 at most: a CString of size 21 holds 20 characters, a PString of size 300 holds 255.
    switch (f.eKind) {
        case FieldKind::CString:
            return f.nSize - 1;
        case FieldKind::PString:
            return std::min(f.nSize - 1, 255);
        default:
            return f.nSize;
    }
}

}  // namespace

// The number is the list's size after the push, so the first parameter is ?1. As the number is
// written out, the text may be placed anywhere in the statement, in any order and more than once.
std::string SqliteViewTerms::AddInteger(int64_t v) {
    Parameter p;
    p.nInteger = v;
    m_aParameters.push_back(std::move(p));
    return "?" + std::to_string(m_aParameters.size());
}

std::string SqliteViewTerms::AddText(std::string utf8) {
    Parameter p;
    p.bText = true;
    p.sText = std::move(utf8);
    m_aParameters.push_back(std::move(p));
    return "?" + std::to_string(m_aParameters.size());
}

// SQLITE_STATIC makes SQLite keep pointers to these strings without copying them, so the parameter
// list must stay alive and unchanged while the statement uses the bindings.
void SqliteViewTerms::Bind(sqlite3_stmt* stmt) const {
    for (size_t i = 0; i < m_aParameters.size(); ++i) {
        const Parameter& p = m_aParameters[i];
        const int index = static_cast<int>(i) + 1;
        if (p.bText) {
            sqlite3_bind_text(stmt, index, p.sText.data(), static_cast<int>(p.sText.size()),
                              SQLITE_STATIC);
        } else {
            sqlite3_bind_int64(stmt, index, p.nInteger);
        }
    }
}

// An integer strictly within 2^62 either way becomes an integer parameter: 12 is bound as 12 with
// bound 12. Comparing the converted value with the original catches one that int64 cannot carry.
// The rest, such as 12.5, is bound in decimal key form. The result points to v, which must outlive
// it.
bool SqliteViewTerms::Number(const Value& v, const Decimal& d, Sql& out) {
    out.pConstant = &v;
    if (d.IsInteger()) {
        const int64_t i = d.ToInt();
        if (Decimal::FromInt(i).Compare(d) == 0 && i > -static_cast<int64_t>(kMaxBound) &&
            i < static_cast<int64_t>(kMaxBound)) {
            out.sText = AddInteger(i);
            out.eKind = Kind::Integer;
            out.nBound = static_cast<uint64_t>(i < 0 ? -i : i);
            return true;
        }
    }
    std::string form;
    SqliteKeyForms::AppendDecimal(d.ToText(), form);
    out.sText = AddText(std::move(form));
    out.eKind = Kind::DecimalForm;
    return true;
}

bool SqliteViewTerms::Constant(const Value& v, Sql& out) {
    if (!v.IsText()) {
        return Number(v, v.AsNumber(), out);
    }
    std::string utf8;
    // Trailing blanks go because the field side is trimmed by rtrim; a constant that kept them
    // would not equal it.
    RecordText::AppendUtf8(Text::TrimRight(v.AsText()), m_ePage, utf8);
    out.sText = AddText(std::move(utf8));
    out.eKind = Kind::Text;
    out.pConstant = &v;
    return true;
}

bool SqliteViewTerms::Field(const ViewTerm& t, Sql& out) {
    if (t.nComponent >= m_aSources.size() || t.pField == nullptr) {
        return false;
    }
    const Source& source = m_aSources[t.nComponent];
    const int index = source.pSchema->ColumnOfField(t.pField->nNumber);
    if (index < 0) {
        return false;
    }
    const SqliteColumn& c = source.pSchema->Columns()[static_cast<size_t>(index)];
    const std::string column =
        SqliteSql::QuoteIdentifier(source.sAlias) + "." + SqliteSql::QuoteIdentifier(c.sName);
    switch (c.eKind) {
        case SqliteColumnKind::Integer:
            out.sText = "ifnull(" + column + ",0)";
            out.eKind = Kind::Integer;
            out.nBound = BoundOf(c.field);
            return true;
        case SqliteColumnKind::DecimalInteger:
            out.sText = "ifnull(" + column + ",0)";
            out.eKind = Kind::Integer;
            // This is 10^18, and 2^62 is about 4.6 * 10^18. Adding two such columns gives a bound
            // of 2 * 10^18 and translates; multiplying them is refused.
            out.nBound = 1000000000000000000ULL;
            return true;
        case SqliteColumnKind::DecimalText:
            out.sText = "ifnull(" + column + ",'0')";
            out.eKind = Kind::DecimalText;
            return true;
        case SqliteColumnKind::DecimalReal:
            // Its exact text: with at most 15 digits the number rounds to the
            // stored value at the field's places.
            out.sText =
                "printf('%." + std::to_string(c.field.nScale) + "f',ifnull(" + column + ",0))";
            out.eKind = Kind::DecimalText;
            return true;
        case SqliteColumnKind::Text:
            // What the record buffer holds of the stored text: no more than the
            // field's size, compared without trailing blanks.
            out.sText = "rtrim(substr(ifnull(" + column + ",''),1," +
                        std::to_string(CharactersOf(c.field)) + "),' ')";
            out.eKind = Kind::Text;
            return true;
        default:
            return false;
    }
}

bool SqliteViewTerms::Truth(const Sql& s, std::string& out) {
    // A constant's truth is settled here, so its parameter does not appear in the condition.
    // Decimal key forms carry their constant and end here as well.
    if (s.pConstant != nullptr) {
        out = s.pConstant->IsTrue() ? "1" : "0";
        return true;
    }
    switch (s.eKind) {
        case Kind::Bool:
            out = s.sText;
            return true;
        case Kind::Integer:
            out = "(" + s.sText + " <> 0)";
            return true;
        // A decimal text is nonzero when it has a digit from 1 to 9: "-0.50" matches, "0.00" does
        // not.
        case Kind::DecimalText:
            out = "(" + s.sText + " GLOB '*[1-9]*')";
            return true;
        case Kind::Text:
            out = "(" + s.sText + " <> '' AND lower(" + s.sText + ") <> 'false')";
            return true;
        case Kind::DecimalForm:
            break;
    }
    return false;
}

// Brings a number of whatever kind into the key form, so that both sides of a comparison can be
// compared as texts.
std::string SqliteViewTerms::DecimalOrder(const Sql& s) {
    switch (s.eKind) {
        case Kind::DecimalForm:
            return s.sText;
        case Kind::DecimalText:
            return SqliteKeyForms::DecimalSql(s.sText);
        default:
            return SqliteKeyForms::DecimalSql("CAST(" + s.sText + " AS TEXT)");
    }
}

bool SqliteViewTerms::Compare(Op op, Sql a, Sql b, Sql& out) {
    const char* sqlOp = OperatorOf(op);
    if (sqlOp == nullptr) {
        return false;
    }
    const bool textA = a.eKind == Kind::Text;
    const bool textB = b.eKind == Kind::Text;
    if (textA != textB) {
        // A text and a number compare as numbers when the text reads as one;
        // only a constant text is known to before the row is read.
        Sql& text = textA ? a : b;
        if (text.pConstant == nullptr) {
            return false;
        }
        const std::optional<Decimal> n = Decimal::Parse(text.pConstant->AsText());
        if (!n) {
            return false;
        }
        // The pointer is saved before the reset clears it. With '12' against a number field, the
        // text is replaced by the integer 12 and its old parameter stays unused.
        const Value* constant = text.pConstant;
        text = Sql{};
        Number(*constant, *n, text);
    }
    out.eKind = Kind::Bool;
    out.nBound = 1;
    // Mixed pairs are refused or made numeric above, so if a is a text, b is one too. Field texts
    // are function results, to which SQLite applies no column collation, so bytes are compared.
    if (a.eKind == Kind::Text) {
        out.sText = "(" + a.sText + sqlOp + b.sText + ")";
        return true;
    }
    const auto exact = [](Kind k) { return k == Kind::Bool || k == Kind::Integer; };
    if (exact(a.eKind) && exact(b.eKind)) {
        out.sText = "(" + a.sText + sqlOp + b.sText + ")";
        return true;
    }
    // Decimal forms compare as texts in numeric order.
    for (Sql* side : {&a, &b}) {
        // Reached when at least one side is a decimal. An integer constant, like the 5 in Price >
        // 5, is bound again in key form, which spares SQLite converting it for each row.
        if (side->pConstant != nullptr && exact(side->eKind)) {
            const Value* constant = side->pConstant;
            std::string form;
            SqliteKeyForms::AppendDecimal(constant->AsNumber().ToText(), form);
            side->sText = AddText(std::move(form));
            side->eKind = Kind::DecimalForm;
        }
    }
    out.sText = "(" + DecimalOrder(a) + sqlOp + DecimalOrder(b) + ")";
    return true;
}

bool SqliteViewTerms::Translate(const ViewTerm& t, Sql& out) {
    switch (t.eKind) {
        case ViewTerm::Kind::Constant:
            return Constant(t.value, out);
        case ViewTerm::Kind::Field:
            return Field(t, out);
        case ViewTerm::Kind::Opaque:
            return false;
        case ViewTerm::Kind::Unary: {
            Sql kid;
            if (t.aKids.size() != 1 || !Translate(t.aKids[0], kid)) {
                return false;
            }
            if (t.eOp == Op::Not) {
                std::string truth;
                if (!Truth(kid, truth)) {
                    return false;
                }
                out.sText = "(NOT " + truth + ")";
                out.eKind = Kind::Bool;
                out.nBound = 1;
                return true;
            }
            // Negation keeps the magnitude, so the bound carries over. The constant pointer does
            // not, because the value is no longer that constant's.
            if (kid.eKind != Kind::Integer && kid.eKind != Kind::Bool) {
                return false;
            }
            out.sText = t.eOp == Op::Neg ? "(-" + kid.sText + ")" : kid.sText;
            out.eKind = Kind::Integer;
            out.nBound = kid.nBound;
            return true;
        }
        case ViewTerm::Kind::Binary:
            break;
    }
    Sql a;
    Sql b;
    if (t.aKids.size() != 2 || !Translate(t.aKids[0], a) || !Translate(t.aKids[1], b)) {
        return false;
    }
    switch (t.eOp) {
        case Op::And:
        case Op::Or:
        case Op::Xor: {
            std::string x;
            std::string y;
            // Both sides are reduced to 0 or 1 first, which is what lets <> serve as XOR.
            if (!ChainPart(a, t.eOp, x) || !ChainPart(b, t.eOp, y)) {
                return false;
            }
            const char* sqlOp = t.eOp == Op::And ? " AND " : t.eOp == Op::Or ? " OR " : " <> ";
            out.sText = "(" + x + sqlOp + y + ")";
            out.eKind = Kind::Bool;
            out.nBound = 1;
            out.bChain = t.eOp != Op::Xor;
            out.eChain = t.eOp;
            return true;
        }
        case Op::Add:
        case Op::Sub:
        case Op::Mul: {
            const auto integer = [](const Sql& s) {
                return s.eKind == Kind::Integer || s.eKind == Kind::Bool;
            };
            if (!integer(a) || !integer(b)) {
                return false;
            }
            // Both bounds are below 2^62, so their sum fits.
            const bool fits = t.eOp == Op::Mul ? a.nBound == 0 || b.nBound < kMaxBound / a.nBound
                                               : a.nBound + b.nBound < kMaxBound;
            // The product test divides instead of multiplying, so it cannot overflow itself. Short
            // times Long passes, as 2^31 is below 2^62 / 2^15 = 2^47; Long times Long fails, as
            // 2^31 is not below 2^31.
            if (!fits) {
                return false;
            }
            const char* sqlOp = t.eOp == Op::Add ? " + " : t.eOp == Op::Sub ? " - " : " * ";
            out.sText = "(" + a.sText + sqlOp + b.sText + ")";
            out.eKind = Kind::Integer;
            out.nBound = t.eOp == Op::Mul ? a.nBound * b.nBound : a.nBound + b.nBound;
            return true;
        }
        default:
            // Operators without a case above end up here too, and Compare refuses those that are
            // not comparisons.
            return Compare(t.eOp, std::move(a), std::move(b), out);
    }
}

// Drops the outer parentheses only under the same operator: (x AND y) joined to z by AND gives (x
// AND y AND z). An OR list inside an AND keeps them, as it would otherwise group wrongly.
bool SqliteViewTerms::ChainPart(const Sql& s, Op op, std::string& out) {
    if (s.bChain && s.eChain == op && s.pConstant == nullptr) {
        out = s.sText.substr(1, s.sText.size() - 2);
        return true;
    }
    return Truth(s, out);
}

bool SqliteViewTerms::Condition(const ViewTerm& t, std::string& sql) {
    Sql s;
    return Translate(t, s) && Truth(s, sql);
}

bool SqliteViewTerms::OrderValue(const ViewTerm& t, std::string& sql) {
    Sql s;
    if (!Translate(t, s)) {
        return false;
    }
    switch (s.eKind) {
        case Kind::DecimalText:
            // Sorted as plain text, "10.00" would come before "9.00"; the key form gives numeric
            // order.
            sql = SqliteKeyForms::DecimalSql(s.sText);
            return true;
        case Kind::DecimalForm:
            return false;
        default:
            // An integer constant stands here as a parameter, which SQLite takes as a value and
            // not as the number of a result column.
            sql = s.sText;
            return true;
    }
}

}  // namespace TavorenDrv
