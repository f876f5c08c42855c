// Characteristic table and the conversion entry.
#include "nsh_u.h"

namespace kord4 {

namespace {
NshTable table;
}

void InitNshTable() {}

const NshRecord& Nsh(int code)
{
    return table[static_cast<size_t>(code)];
}

}  // namespace kord4
