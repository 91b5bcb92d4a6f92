/*
 * Turns a view query into one SELECT and later streams its rows back as engine rows. Prepare
 * builds the text once, joining each component through KeyJoin and noting in m_aParts where that
 * component's columns start. Read binds the filter values kept in m_terms, runs the text on the
 * primary's connection and decodes each part with its own table's codec. The rows object holds
 * plain pointers to the tables and their schemas, so those must outlive it.
 */
#include "engine/drivers/postgresql/PostgresqlViewRows.h"

#include "engine/drivers/postgresql/PostgresqlTable.h"

namespace TavorenDrv {

namespace {

std::string Alias(size_t k) { return "t" + std::to_string(k); }

// The one schema column a field has, or -1 (groups, fields without bytes).
int SingleColumn(const PostgresqlSchema& schema, int32_t field) {
    const std::vector<size_t> columns = schema.KeyColumnsOf(field);
    return columns.size() == 1 ? static_cast<int>(columns[0]) : -1;
}

// A scale of 2 against a scale of 0 is refused even where the two values could be equal.
bool SameStorage(const FieldDef& a, const FieldDef& b) {
    return a.eKind == b.eKind && a.nSize == b.nSize && a.nScale == b.nScale && a.aDims.empty() &&
           b.aDims.empty();
}

}  // namespace

bool PostgresqlViewRows::KeyJoin(const ViewQuery& q, const std::vector<PostgresqlTable*>& tables,
                                 size_t k, std::string& on) {
    const ViewQuery::Component& c = q.aComponents[k];
    PostgresqlTable& child = *tables[k];
    PostgresqlTable& parent = *tables[c.nParent];
    // Fewer links than key components is fine: two links on a key of three compare its first two
    // components only.
    if (c.pKey == nullptr || c.aLinks.size() > c.pKey->aComps.size()) {
        return false;
    }
    PostgresqlKeyPlan& plan = child.PlanFor(*c.pKey);
    std::vector<std::string> terms;
    for (size_t i = 0; i < c.aLinks.size(); ++i) {
        const int from = SingleColumn(parent.m_schema, c.aLinks[i]);
        const int to = SingleColumn(child.m_schema, c.pKey->aComps[i].nField);
        if (from < 0 || to < 0 || plan.Folded(i) ||
            !SameStorage(parent.m_schema.Columns()[static_cast<size_t>(from)].field,
                         child.m_schema.Columns()[static_cast<size_t>(to)].field)) {
            return false;
        }
        terms.push_back(plan.TermSql(i, Alias(k)) + " = " +
                        PostgresqlKeyPlan::ValueSql(parent.m_schema, static_cast<size_t>(from),
                                                    Alias(c.nParent)));
    }
    // The OPT condition belongs in ON: in WHERE it would also drop the parent rows for which a
    // LEFT JOIN found nothing.
    const std::string opt = plan.OptSql(Alias(k));
    if (!opt.empty()) {
        terms.push_back(opt);
    }
    for (const std::string& t : terms) {
        on += (on.empty() ? "" : " AND ") + t;
    }
    // Without links or an OPT condition every pair matches, but JOIN still needs an ON clause.
    if (on.empty()) {
        on = "true";
    }
    return true;
}

std::shared_ptr<IViewRows> PostgresqlViewRows::Prepare(PostgresqlTable& primary,
                                                       const ViewQuery& q) {
    const size_t n = q.aComponents.size();
    std::vector<PostgresqlTable*> tables;
    // The primary has no join above it, so its entry stays true.
    std::vector<bool> certain(n, true);  // every ancestor's join finds its record
    for (size_t k = 0; k < n; ++k) {
        auto* table = dynamic_cast<PostgresqlTable*>(q.aComponents[k].pTable);
        if (table == nullptr || table->m_pConnection != primary.m_pConnection) {
            return nullptr;
        }
        tables.push_back(table);
    }
    std::vector<const PostgresqlSchema*> schemas;
    schemas.reserve(tables.size());
    for (const PostgresqlTable* t : tables) {
        schemas.push_back(&t->m_schema);
    }
    std::shared_ptr<PostgresqlViewRows> rows(
        new PostgresqlViewRows(primary, PostgresqlViewTerms(std::move(schemas))));
    std::string from = " FROM " + primary.m_sTable + " AS " + Alias(0);
    std::vector<std::string> order;
    std::string where;
    if (q.pOrder != nullptr) {
        PostgresqlKeyPlan& plan = primary.PlanFor(*q.pOrder);
        order.push_back(plan.OrderSql(Alias(0)));
        where = plan.OptSql(Alias(0));
    } else {
        order.push_back(Alias(0) + "." + PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn));
    }
    for (size_t k = 1; k < n; ++k) {
        const ViewQuery::Component& c = q.aComponents[k];
        std::string on;
        // A parent must come before its child, since ON can name only aliases already in FROM.
        // With t1 a LEFT JOIN and t2 an INNER join below it, certain[1] is false and the view is
        // refused: the NULLs of a missing t1 would fail t2's ON and take the t0 row with them.
        if (!c.bKeyJoin || c.nParent >= k || (c.bInner && !certain[c.nParent]) ||
            !KeyJoin(q, tables, k, on)) {
            return nullptr;
        }
        certain[k] = c.bInner && certain[c.nParent];
        from += std::string(c.bInner ? " JOIN " : " LEFT JOIN ") + tables[k]->m_sTable + " AS " +
                Alias(k) + " ON " + on;
        order.push_back(tables[k]->PlanFor(*c.pKey).OrderSql(Alias(k)));
    }
    std::string select;
    int column = 0;
    for (size_t k = 0; k < n; ++k) {
        Part part;
        part.pTable = tables[k];
        part.nFirst = column;
        part.bMemos = q.aComponents[k].bMemos;
        const PostgresqlSchema& schema = tables[k]->m_schema;
        select += (k > 0 ? "," : "") + schema.SelectList(part.bMemos, Alias(k));
        // Pointer, version and null map come before the fields. With 5 columns and 2 memos read, a
        // part at column 0 puts the next one at 10. This count must match what SelectList emits.
        column += 3 + static_cast<int>(schema.ColumnCount()) +
                  (part.bMemos ? static_cast<int>(schema.MemoCount()) : 0);
        rows->m_aParts.push_back(part);
    }
    std::string orderBy;
    for (const std::string& o : order) {
        orderBy += (orderBy.empty() ? "" : ",") + o;
    }
    // No filter counts as fully applied; Filter clears the flag when a conjunct does not
    // translate.
    rows->m_bFiltered = true;
    if (!q.sFilter.empty()) {
        const std::string filter = rows->m_terms.Filter(q.term(q.sFilter), rows->m_bFiltered);
        if (!filter.empty()) {
            where += (where.empty() ? "" : " AND ") + filter;
        }
    }
    // ORDER BY holds key orders only, so any order terms of the view itself leave the rows
    // unordered for the engine.
    rows->m_bOrdered = q.aOrder.empty();
    rows->m_sSql = "SELECT " + select + from + (where.empty() ? "" : " WHERE " + where) +
                   " ORDER BY " + orderBy;
    return rows;
}

void PostgresqlViewRows::Read(const std::function<void(const std::vector<const Row*>&)>& row) {
    // Held until Read returns, so `row` also runs under this lock.
    PostgresqlTable::Lock lock = m_primary.Enter();
    for (Part& part : m_aParts) {
        // Stamped before the query runs, so that Current compares against the state the read began
        // from.
        part.nStamp = part.pTable->Stamp();
    }
    PostgresqlParams params;
    m_terms.Bind(params);
    // Prepared like every other statement: planning the join anew took as
    // long as a tenth of a view's rows. The server plans the first runs for
    // their filter values and keeps a generic plan only where it estimates
    // it no worse than those.
    std::vector<Row> images(m_aParts.size());
    // Both vectors are reused for each result row: a caller that keeps a Row past its callback
    // must copy it.
    std::vector<const Row*> delivered(m_aParts.size());
    m_primary.m_pConnection->RunForEachRow(
        m_sSql, params, m_primary.What("reading a view over"),
        [&](const PostgresqlResult& result, int r) {
            for (size_t k = 0; k < m_aParts.size(); ++k) {
                const Part& part = m_aParts[k];
                // A NULL pointer column means the LEFT JOIN found no record; the component is
                // delivered as null, not as a blank row.
                if (result.IsNull(r, part.nFirst)) {
                    delivered[k] = nullptr;
                    continue;
                }
                part.pTable->m_codec.ReadRow(result, r, part.nFirst, part.bMemos, images[k]);
                delivered[k] = &images[k];
            }
            row(delivered);
        });
}

bool PostgresqlViewRows::Current(size_t component) const {
    if (component >= m_aParts.size()) {
        return false;
    }
    const Part& part = m_aParts[component];
    return part.pTable->Stamp() == part.nStamp;
}

}  // namespace TavorenDrv
