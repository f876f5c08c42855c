// The main window's protocol command ("Протокол" on the results page): the main
// window owns the spreadsheet program (ExcelApp, one for the whole run), the
// latest protocol's workbook (ExcelBook) and the matched-pair dialog, and hands
// them to the protocol writer.
#pragma once

#include <memory>

#include "protocol_u.h"

namespace kord4 {

class AppState;
class TfrmKTPR;

// The main window's "Протокол": writes one protocol of the ticked points and shows
// one message, or does nothing when the matched-pair dialog is cancelled.
ProtocolOutcome RecordExcel(AppState& state, workbook::Application& ExcelApp,
                            std::shared_ptr<workbook::Workbook>& ExcelBook, TfrmKTPR& frmKTPR);

}  // namespace kord4
