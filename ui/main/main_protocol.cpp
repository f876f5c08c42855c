/*
 * Forwards to the callback overload of RecordExcel, giving it a callback that runs exec() on the
 * protocol dialog passed in.
 */
#include "main_protocol.h"

#include "fktpr_u.h"

namespace kord4 {

ProtocolOutcome RecordExcel(AppState& state, workbook::Application& ExcelApp,
                            std::shared_ptr<workbook::Workbook>& ExcelBook, TfrmKTPR& frmKTPR)
{
    return RecordExcel(state, ExcelApp, ExcelBook, [&frmKTPR] { frmKTPR.exec(); });
}

}  // namespace kord4
