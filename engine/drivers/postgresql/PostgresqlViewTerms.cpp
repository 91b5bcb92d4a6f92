#include "engine/drivers/postgresql/PostgresqlViewTerms.h"

#include "engine/core/Text.h"
#include "engine/drivers/postgresql/PostgresqlText.h"

namespace TavorenDrv {

namespace {

const char* Comparison(Op op) {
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

bool IsNumberColumn(PostgresqlColumnKind k) {
    return k == PostgresqlColumnKind::Integer || k == PostgresqlColumnKind::Decimal;
}

// A whole number that bigint holds: compared as one, an integer column
// needs no conversion to numeric on every row.
bool IsWholeNumber(std::string_view number) {
    constexpr size_t kBigintDigits = 18;  // every number of 18 digits fits
    const std::string_view digits = number.substr(!number.empty() && number[0] == '-' ? 1 : 0);
    return !digits.empty() && digits.size() <= kBigintDigits &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// -1, 0 or 1 as the number's text is negative, zero or positive.
int Sign(std::string_view number) {
    if (number.find_first_not_of("-0.") == std::string_view::npos) {
        return 0;
    }
    return number[0] == '-' ? -1 : 1;
}

// Whether `a op b` holds for numbers of these signs, one of them zero.
bool Holds(Op op, int a, int b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Gt:
            return a > b;
        case Op::Le:
            return a <= b;
        default:
            return a >= b;
    }
}

}  // namespace

std::string PostgresqlViewTerms::Add(std::string value, const char* cast) {
    m_aValues.push_back(std::move(value));
    return "$" + std::to_string(m_aValues.size()) + "::" + cast;
}

bool PostgresqlViewTerms::Operand(const ViewTerm& t, Kind wanted, bool bare, struct Operand& out) {
    if (t.eKind == ViewTerm::Kind::Constant) {
        if (wanted == Kind::Text) {
            if (!t.value.IsText()) {
                return false;
            }
            std::string utf8;
            PostgresqlText::AppendUtf8(Text::TrimRight(t.value.AsText()), utf8);
            out = {Add(std::move(utf8), "text"), Kind::Text};
            return true;
        }
        if (t.value.IsText() && !Value::IsNumericText(t.value.AsText())) {
            return false;
        }
        std::string number = t.value.AsNumber().ToText();
        const char* type = IsWholeNumber(number) ? "bigint" : "numeric";
        out = {Add(std::move(number), type), Kind::Number};
        return true;
    }
    if (t.eKind != ViewTerm::Kind::Field || t.pField == nullptr || !t.pField->aDims.empty() ||
        t.nComponent >= m_aSchemas.size()) {
        return false;
    }
    const PostgresqlSchema& schema = *m_aSchemas[t.nComponent];
    const std::vector<size_t> columns = schema.KeyColumnsOf(t.pField->nNumber);
    if (columns.size() != 1) {
        return false;
    }
    const PostgresqlColumnKind kind = schema.Columns()[columns[0]].eKind;
    const bool number = IsNumberColumn(kind);
    if (!number && kind != PostgresqlColumnKind::Text) {
        return false;
    }
    out.eKind = number ? Kind::Number : Kind::Text;
    const std::string column = "t" + std::to_string(t.nComponent) + "." +
                               PostgresqlSchema::Quote(schema.ColumnName(columns[0]));
    out.sSql = bare ? column : "coalesce(" + column + (number ? ",0)" : ",'')");
    return out.eKind == wanted;
}

bool PostgresqlViewTerms::Condition(const ViewTerm& t, bool positive, std::string& sql) {
    if (t.eKind == ViewTerm::Kind::Unary && t.eOp == Op::Not && t.aKids.size() == 1) {
        std::string inner;
        if (!Condition(t.aKids[0], !positive, inner)) {
            return false;
        }
        sql = "NOT (" + inner + ")";
        return true;
    }
    if (t.eKind != ViewTerm::Kind::Binary || t.aKids.size() != 2) {
        return false;
    }
    if (t.eOp == Op::And || t.eOp == Op::Or) {
        std::string a;
        std::string b;
        if (!Condition(t.aKids[0], positive, a) || !Condition(t.aKids[1], positive, b)) {
            return false;
        }
        sql = "(" + a + (t.eOp == Op::And ? " AND " : " OR ") + b + ")";
        return true;
    }
    const char* op = Comparison(t.eOp);
    if (op == nullptr) {
        return false;
    }
    // A field decides how the two compare; two constants the engine
    // evaluated already.
    const ViewTerm& first = t.aKids[0].eKind == ViewTerm::Kind::Field ? t.aKids[0] : t.aKids[1];
    if (first.eKind != ViewTerm::Kind::Field) {
        return false;
    }
    const bool fieldFirst = &first == &t.aKids[0];
    const ViewTerm& other = fieldFirst ? t.aKids[1] : t.aKids[0];
    const size_t mark = m_aValues.size();
    for (Kind kind : {Kind::Number, Kind::Text}) {
        struct Operand field;
        struct Operand value;
        if (!Operand(other, kind, false, value)) {
            m_aValues.resize(mark);
            continue;
        }
        // A null field (or one whose join found nothing) reads as zero,
        // which coalesce() gives. Where zero fails the comparison anyway, the
        // bare column's NULL rejects the row just as well, unless a NOT above
        // turns it round: the server then reads the plain column and
        // estimates the rows from its statistics.
        const bool bare = positive && kind == Kind::Number &&
                          other.eKind == ViewTerm::Kind::Constant &&
                          !(fieldFirst ? Holds(t.eOp, 0, Sign(m_aValues.back()))
                                       : Holds(t.eOp, Sign(m_aValues.back()), 0));
        if (Operand(first, kind, bare, field)) {
            sql = fieldFirst ? field.sSql + op + value.sSql : value.sSql + op + field.sSql;
            return true;
        }
        m_aValues.resize(mark);
    }
    return false;
}

std::string PostgresqlViewTerms::Filter(const ViewTerm& filter, bool& complete) {
    // The conjuncts of the top-level ANDs, each on its own.
    std::vector<const ViewTerm*> pending{&filter};
    std::string sql;
    complete = true;
    while (!pending.empty()) {
        const ViewTerm* t = pending.back();
        pending.pop_back();
        if (t->eKind == ViewTerm::Kind::Binary && t->eOp == Op::And && t->aKids.size() == 2) {
            pending.push_back(&t->aKids[1]);
            pending.push_back(&t->aKids[0]);
            continue;
        }
        const size_t mark = m_aValues.size();
        std::string part;
        if (Condition(*t, true, part)) {
            sql += (sql.empty() ? "" : " AND ") + part;
        } else {
            m_aValues.resize(mark);
            complete = false;
        }
    }
    return sql;
}

void PostgresqlViewTerms::Bind(PostgresqlParams& params) const {
    params.Resize(m_aValues.size());
    for (size_t i = 0; i < m_aValues.size(); ++i) {
        params.SetText(i, m_aValues[i]);
    }
}

}  // namespace TavorenDrv
