// Runs one piece of work per input on N threads and hands the outcomes over in input order, as soon as
// every earlier one is done.
#pragma once

#include <cstddef>
#include <functional>

#include "tool_results.h"

namespace qorvax_tool {

void run_in_input_order(std::size_t count, int jobs, const std::function<ImageOutcome(std::size_t)>& work,
                        const std::function<void(const ImageOutcome&)>& emit);

} // namespace qorvax_tool
