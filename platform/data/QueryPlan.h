#pragma once
// How a query's records map to rows of their base table (not part of the public interface).
#include "Query.h"
#include <QString>
#include <vector>

namespace zarn {

// How the result's records map to rows of their base table.
struct TQuery::TUpdatePlan {
    QString Refusal;           // why records cannot be stored back; empty when they can
    QString Table;             // the quoted, qualified base table
    std::vector<QString> Names; // quoted base column of each storage column
    std::vector<int> Key;      // storage columns of the primary or unique key; empty: locate by values
    std::vector<int> Match;    // storage columns compared to locate a record without a key
};

} // namespace zarn
