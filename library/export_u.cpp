// The exported C interface of libkord4.so.
#include "nsh_u.h"

namespace {
// The characteristic table is filled while the library loads, before any export
// can be called.
[[gnu::constructor]] void LibraryStart()
{
    kord4::InitNshTable();
}
}  // namespace
