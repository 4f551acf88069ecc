// The rows of the page's pictures, from its Web Workers (web_rows.cpp).
#pragma once

#include <memory>

#include "fractal/row_pipeline.hpp"

// The page's RowSource: the page decides how many workers it has (its
// address's ?workers=N); with none, each row is computed when it is asked for.
std::unique_ptr<RowSource> make_page_rows();
