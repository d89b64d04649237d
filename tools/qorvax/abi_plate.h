// A plate read through the C ABI, copied into the tool's own result so that it outlives its result list.
#pragma once

#include "qorvax/qorvax.h"
#include "tool_results.h"

namespace qorvax_tool {

ToolPlate tool_plate(const qvx_plate& p);

} // namespace qorvax_tool
