/*
 * Builds one SELECT for a whole view and later runs it, handing on one record pointer per
 * component for each result row. Prepare collects the tables, has the expressions made into terms,
 * takes the lock, and then writes joins, filter, order and result columns. It answers null when a
 * component or join cannot be expressed, while a filter or order that fails only clears a flag.
 * Each part keeps the position of its first result column, from which Read decodes it. Read also
 * stamps the parts, and Current compares against those stamps.
 */
#include "engine/drivers/sqlite/SqliteViewRows.h"

#include <sqlite3.h>

#include <algorithm>

#include "engine/driver/ViewQuery.h"
#include "engine/drivers/sqlite/SqliteError.h"
#include "engine/drivers/sqlite/SqliteKeyPlan.h"
#include "engine/drivers/sqlite/SqliteSql.h"
#include "engine/drivers/sqlite/SqliteTable.h"

namespace TavorenDrv {

namespace {

// Components are named by position, so a table that occurs twice in a view gets two names:
// component 2 is t2.
std::string Alias(size_t k) { return "t" + std::to_string(k); }

std::string Column(size_t k, std::string_view name) {
    return SqliteSql::QuoteIdentifier(Alias(k)) + "." + SqliteSql::QuoteIdentifier(name);
}

std::string PointerOf(size_t k) { return Column(k, SqliteSql::kPointerColumn); }

bool IsInteger(FieldKind k) {
    return k == FieldKind::Byte || k == FieldKind::Short || k == FieldKind::UShort ||
           k == FieldKind::Long || k == FieldKind::ULong;
}

// The default branch stands for ULong, so the kind must have passed IsInteger first; another kind
// would be given ULong's range.
void RangeOf(FieldKind k, int64_t& low, int64_t& high) {
    switch (k) {
        case FieldKind::Byte:
            low = 0;
            high = 255;
            return;
        case FieldKind::Short:
            low = -32768;
            high = 32767;
            return;
        case FieldKind::UShort:
            low = 0;
            high = 65535;
            return;
        case FieldKind::Long:
            low = INT32_MIN;
            high = INT32_MAX;
            return;
        default:
            low = 0;
            high = UINT32_MAX;
            return;
    }
}

// Whether the engine's copy of a linking field into a key field keeps every
// value as it is, so that comparing the stored columns is the engine's match.
bool Linkable(const FieldDef& from, const FieldDef& to) {
    if (from.IsGroup() || to.IsGroup() || from.nElements != 1 || to.nElements != 1) {
        return false;
    }
    // Decimals must agree in scale as well: 2 places against 3 is refused at once, without trying
    // the integer ranges.
    if (from.eKind == to.eKind && from.nSize == to.nSize) {
        return (from.eKind != FieldKind::Decimal && from.eKind != FieldKind::PDecimal) ||
               from.nScale == to.nScale;
    }
    if (!IsInteger(from.eKind) || !IsInteger(to.eKind)) {
        return false;
    }
    int64_t fromLow = 0;
    int64_t fromHigh = 0;
    int64_t toLow = 0;
    int64_t toHigh = 0;
    RangeOf(from.eKind, fromLow, fromHigh);
    RangeOf(to.eKind, toLow, toHigh);
    // The key field must hold the linking field's whole range. Byte into Short passes, as 0..255
    // lies within -32768..32767; Short into UShort fails, as -32768 is below 0.
    return toLow <= fromLow && fromHigh <= toHigh;
}

// Whether a join expression names only its own component and earlier ones,
// which is all the engine's nested loop has read when it evaluates it.
bool NamesUpTo(const ViewTerm& t, size_t k) {
    if (t.eKind == ViewTerm::Kind::Field && t.nComponent > k) {
        return false;
    }
    return std::all_of(t.aKids.begin(), t.aKids.end(),
                       [k](const ViewTerm& kid) { return NamesUpTo(kid, k); });
}

// Splits nested ANDs, left to right, so that each term can be translated or refused alone: (a AND
// b) AND c gives a, b, c, while an OR stays one term. The pointers lead into the tree of t, which
// must outlive the list.
void Conjuncts(const ViewTerm& t, std::vector<const ViewTerm*>& out) {
    if (t.eKind == ViewTerm::Kind::Binary && t.eOp == Op::And && t.aKids.size() == 2) {
        Conjuncts(t.aKids[0], out);
        Conjuncts(t.aKids[1], out);
        return;
    }
    out.push_back(&t);
}

// Empty parts are left out together with their separator, so a caller may push a text that turns
// out empty.
std::string JoinAll(const std::vector<std::string>& parts, const char* separator) {
    std::string s;
    for (const std::string& p : parts) {
        if (!p.empty()) {
            s += (s.empty() ? "" : separator) + p;
        }
    }
    return s;
}

}  // namespace

SqliteViewRows::SqliteViewRows(SqliteTable& primary, std::vector<SqliteViewTerms::Source> sources)
    : m_pConnection(primary.m_pConnection),
      m_primary(primary),
      m_terms(std::move(sources), primary.m_codec.Page()) {}

std::shared_ptr<IViewRows> SqliteViewRows::Prepare(SqliteTable& primary, const ViewQuery& q) {
    using Lock = SqliteConnection::Lock;
    const size_t n = q.aComponents.size();
    std::vector<SqliteTable*> tables;
    std::vector<SqliteViewTerms::Source> sources;
    for (size_t k = 0; k < n; ++k) {
        auto* t = dynamic_cast<SqliteTable*>(q.aComponents[k].pTable);
        // A parent must come before its child, because the loop below reads nullable[parent] and
        // expects it to be settled. Component 2 may hang on 0 or 1; component 0 must give 0, which
        // is what the max allows.
        if (t == nullptr || t->m_pConnection != primary.m_pConnection ||
            q.aComponents[k].nParent >= std::max<size_t>(k, 1)) {
            return nullptr;
        }
        tables.push_back(t);
        sources.push_back({&t->m_schema, Alias(k)});
    }
    std::shared_ptr<SqliteViewRows> rows(new SqliteViewRows(primary, std::move(sources)));
    // Terms may ask the program for bound names, and the program may read
    // files of this database then: they are made before the connection is
    // locked.
    std::vector<ViewTerm> joins(n);
    for (size_t k = 1; k < n; ++k) {
        if (!q.aComponents[k].bKeyJoin) {
            joins[k] = q.term(q.aComponents[k].sOn);
        }
    }
    const ViewTerm filter = q.sFilter.empty() ? ViewTerm{} : q.term(q.sFilter);
    std::vector<ViewTerm> orderTerms;
    for (const ViewQuery::OrderTerm& t : q.aOrder) {
        orderTerms.push_back(q.term(t.sText));
    }
    Lock lock = primary.Enter();

    // Components an outer join may leave without a record.
    std::vector<bool> nullable(n, false);
    std::vector<std::string> where;
    std::string from = " FROM " + SqliteSql::QuoteIdentifier(tables[0]->m_sTable) + " AS " +
                       SqliteSql::QuoteIdentifier(Alias(0));
    for (size_t k = 1; k < n; ++k) {
        const ViewQuery::Component& c = q.aComponents[k];
        const size_t parent = c.nParent;
        SqliteTable& child = *tables[k];
        SqliteTable& owner = *tables[parent];
        std::vector<std::string> on;
        // A missing parent has NULL in its columns, and field terms turn NULL into zero or blank.
        // Without this test such a row could match a real record of the child.
        if (nullable[parent]) {
            on.push_back(PointerOf(parent) + " IS NOT NULL");
        }
        if (c.bKeyJoin) {
            // Checked before the loop, which indexes the key's components by link number. Fewer
            // links than components are allowed; the join then compares just the leading ones.
            if (c.pKey == nullptr || c.aLinks.size() > c.pKey->aComps.size()) {
                return nullptr;
            }
            SqliteKeyPlan& plan = child.PlanFor(lock, *c.pKey);
            const std::vector<size_t> folded = plan.FoldedColumns();
            for (size_t i = 0; i < c.aLinks.size(); ++i) {
                const FieldDef* link = owner.m_catalog.Field(c.aLinks[i]);
                const FieldDef* keyField = child.m_catalog.Field(c.pKey->aComps[i].nField);
                if (link == nullptr || keyField == nullptr || !Linkable(*link, *keyField)) {
                    return nullptr;
                }
                const int linkColumn = owner.m_schema.ColumnOfField(link->nNumber);
                const int keyColumn = child.m_schema.ColumnOfField(keyField->nNumber);
                if (linkColumn < 0 || keyColumn < 0) {
                    return nullptr;
                }
                const auto lc = static_cast<size_t>(linkColumn);
                const auto kc = static_cast<size_t>(keyColumn);
                // The form is chosen from the key column and used on both sides, so that the two
                // terms stay comparable.
                const SqliteKeyForm form =
                    SqliteKeyPlan::FormOf(child.m_schema.Columns()[kc], c.pKey->IsNoCase());
                if (form == SqliteKeyForm::Folded &&
                    (std::find(folded.begin(), folded.end(), kc) == folded.end() ||
                     !owner.m_pConnection->HasColumn(owner.m_sTable,
                                                     owner.m_schema.FoldHelperName(lc)))) {
                    // Folding takes a helper column on both sides.
                    return nullptr;
                }
                on.push_back(SqliteKeyPlan::TermSql(child.m_schema, kc, form, Alias(k)) + " = " +
                             SqliteKeyPlan::TermSql(owner.m_schema, lc, form, Alias(parent)));
            }
            on.push_back(plan.OptSql(Alias(k)));
        } else {
            const ViewTerm& term = joins[k];
            std::string condition;
            if (!NamesUpTo(term, k) || !rows->m_terms.Condition(term, condition)) {
                return nullptr;
            }
            on.push_back(condition);
        }
        // Being without a record passes down the joins. If t1 is an outer join, nullable[1] is
        // true; an inner t2 below it becomes a LEFT JOIN with nullable[2] true as well, and the
        // WHERE term keeps a row only if t1 is missing or t2 was found. That test cannot stand in
        // the ON, since a LEFT JOIN keeps the parent's row when its ON fails.
        nullable[k] = !c.bInner || nullable[parent];
        const bool cross = c.bInner && !nullable[parent];
        if (c.bInner && nullable[parent]) {
            where.push_back("(" + PointerOf(parent) + " IS NULL OR " + PointerOf(k) +
                            " IS NOT NULL)");
        }
        const std::string condition = JoinAll(on, " AND ");
        from += std::string(cross ? " CROSS JOIN " : " LEFT JOIN ") +
                SqliteSql::QuoteIdentifier(child.m_sTable) + " AS " +
                SqliteSql::QuoteIdentifier(Alias(k)) + " ON " +
                (condition.empty() ? "1" : condition);
    }

    std::vector<std::string> order;
    if (q.pOrder != nullptr) {
        const SqliteKeyPlan& plan = primary.PlanFor(lock, *q.pOrder);
        where.push_back(plan.OptSql(Alias(0)));
        order.push_back(plan.OrderSql(Alias(0)));
    }
    // The pointer settles ties between equal keys, and is the primary's whole order when the query
    // names no key.
    order.push_back(PointerOf(0));
    for (size_t k = 1; k < n; ++k) {
        const ViewQuery::Component& c = q.aComponents[k];
        if (c.bKeyJoin) {
            // The linked columns equal the parent's within each of its rows;
            // naming them would make SQLite sort what its index already orders.
            order.push_back(tables[k]->PlanFor(lock, *c.pKey).OrderSql(Alias(k), c.aLinks.size()));
        }
        order.push_back(PointerOf(k));
    }

    // An AND term that does not translate is left out of the WHERE, which can only let more rows
    // through. The cleared flag says that the filter is not fully applied; the terms that did
    // translate still narrow the result.
    rows->m_bFiltered = true;
    if (!q.sFilter.empty()) {
        std::vector<const ViewTerm*> terms;
        Conjuncts(filter, terms);
        for (const ViewTerm* t : terms) {
            std::string condition;
            if (rows->m_terms.Condition(*t, condition)) {
                where.push_back(condition);
            } else {
                rows->m_bFiltered = false;
            }
        }
    }
    std::vector<std::string> terms;
    // Ordering is all or nothing: if the second of three terms is refused, the first is dropped
    // too and only the record order remains. With no order terms the flag stays true.
    rows->m_bOrdered = true;
    for (size_t i = 0; i < q.aOrder.size(); ++i) {
        std::string value;
        if (!rows->m_terms.OrderValue(orderTerms[i], value)) {
            rows->m_bOrdered = false;
            terms.clear();
            break;
        }
        terms.push_back(value + (q.aOrder[i].bDescending ? " DESC" : ""));
    }
    order.insert(order.begin(), terms.begin(), terms.end());

    std::string select;
    int column = 0;
    for (size_t k = 0; k < n; ++k) {
        Part part;
        part.pTable = tables[k];
        part.pShare = &tables[k]->m_share;
        part.nFirst = column;
        part.bMemos = q.aComponents[k].bMemos;
        const SqliteSchema& schema = tables[k]->m_schema;
        select += (k > 0 ? "," : "") + schema.SelectList(part.bMemos, Alias(k));
        // Has to count exactly what SelectList puts out, pointer and version included. A first
        // table with 5 columns and 1 memo takes 8 result columns when read with memos, so the next
        // part starts at 8; without memos it starts at 7.
        column += 2 + static_cast<int>(schema.Columns().size()) +
                  (part.bMemos ? static_cast<int>(schema.Memos().size()) : 0);
        rows->m_aParts.push_back(part);
    }
    const std::string condition = JoinAll(where, " AND ");
    rows->m_sSql = "SELECT " + select + from + (condition.empty() ? "" : " WHERE " + condition) +
                   " ORDER BY " + JoinAll(order, ", ");
    return rows;
}

// Calls row while the connection lock is held. The pointers it passes lead to buffers that the
// next result row may overwrite, so a receiver must copy what it keeps; null means the component
// has no record in this row.
void SqliteViewRows::Read(const std::function<void(const std::vector<const Row*>&)>& row) {
    SqliteConnection::Lock lock = m_primary.Enter();
    sqlite3_stmt* stmt = m_primary.ViewStatement(m_sSql);
    StatementUse use(stmt);
    m_terms.Bind(stmt);
    for (Part& part : m_aParts) {
        // Taken under the lock that also covers the reading, and before the first step, so that
        // stamp and rows belong together.
        part.nStamp = part.pShare->Generation() + m_pConnection->Rollbacks();
    }
    std::vector<Row> images(m_aParts.size());
    std::vector<const Row*> delivered(m_aParts.size());
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (size_t k = 0; k < m_aParts.size(); ++k) {
            const Part& part = m_aParts[k];
            if (sqlite3_column_type(stmt, part.nFirst) == SQLITE_NULL) {
                delivered[k] = nullptr;
                continue;
            }
            // A parent joined to several records comes in consecutive rows;
            // within the statement's one snapshot its pointer and version
            // name the same record, which is decoded once.
            Row& image = images[k];
            if (image.nPointer !=
                    static_cast<RecordPointer>(sqlite3_column_int64(stmt, part.nFirst)) ||
                image.nVersion !=
                    static_cast<uint64_t>(sqlite3_column_int64(stmt, part.nFirst + 1))) {
                part.pTable->m_codec.ReadRow(stmt, part.bMemos, image, part.nFirst);
            }
            delivered[k] = &image;
        }
        row(delivered);
    }
    if (rc != SQLITE_DONE) {
        SqliteError::Throw(m_pConnection->Handle(), rc, "reading a view");
    }
}

// Compares with the stamp Read noted, so the answer has meaning only after a Read. A component
// number outside the view gives false.
bool SqliteViewRows::Current(size_t component) const {
    if (component >= m_aParts.size()) {
        return false;
    }
    const Part& part = m_aParts[component];
    return part.pShare->Generation() + m_pConnection->Rollbacks() == part.nStamp;
}

}  // namespace TavorenDrv
