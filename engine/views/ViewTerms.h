// The engine's part of a view expression for a driver (ViewTerm): labels
// resolved as the view's evaluation scope resolves them (the first component
// whose layout has the label), and what does not depend on the row
// evaluated now, with the evaluator's own rules.
#pragma once

#include <string_view>
#include <vector>

#include "engine/driver/ViewQuery.h"

namespace TavorenDrv::ViewTerms {

// `text` parsed before, so it parses; bound names are asked through the
// session's callback.
ViewTerm Make(std::string_view text, const std::vector<const Catalog*>& layouts);

// Whether a term holds no Opaque part.
bool IsOpen(const ViewTerm& t);

}  // namespace TavorenDrv::ViewTerms
