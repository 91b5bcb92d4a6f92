/*
 * Builds SQL text that more than one store's schema can share.
 */
#include "SchemaQueries.h"

namespace TavorenWorkload {

std::string NumberedParameters(int n, char mark) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        // With n = 3 and mark '$' the result is "$1,$2,$3"; only the first marker goes without a
        // comma, and n = 0 gives an empty string.
        out += (i == 1 ? "" : ",") + std::string(1, mark) + std::to_string(i);
    }
    return out;
}

std::string NaturalViewSql(const std::string& customer, const std::string& line) {
    return "SELECT c.id, c.name, c.city, c.code, c.qty, c.price, c.balance, c.since, c.weight,"
           " c.status, c.checked, c.active, l.id, l.customer_id, l.qty, l.amount, l.day"
           " FROM " +
           customer + " AS c JOIN " + line +
           " AS l ON l.customer_id = c.id"
           " WHERE l.qty > 5 AND c.status < 4 ORDER BY c.id, l.id";
}

}  // namespace TavorenWorkload
