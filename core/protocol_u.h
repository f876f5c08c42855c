// The protocol writer: turns the recorded points checked on the results page and
// the channels marked there for the protocol into a verification protocol, a new
// workbook made from one of four templates (plug-ins/ beside the executable) and
// filled cell by cell: resistance thermometers, matched pairs, thermocouples and
// sensors with a current output.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "workbook.h"

namespace kord4 {

class AppState;

// How one press of "Протокол" ended.
enum class ProtocolOutcome {
    Written,     // the protocol was filled, saved and handed to the desktop to open
    Refused,     // a message told what is wrong with the selection or the template
    Cancelled,   // the matched-pair dialog was closed without "Протокол"
    NoProtocol,  // the first selected channel is of no kind a protocol is made for
    Failed,      // the workbook could not be made, filled or saved: "Ошибка! …" and why
};

// Shows the matched-pair dialog modally. Its "Протокол" sets state.ktpr.KtprAccepted
// and hands the parameters over in state.ktpr.
using KtprDialog = std::function<void()>;

// The spreadsheet program as the main window holds it (ExcelApp). Binding the
// workbook layer cannot fail and never goes stale; ForceNew changes nothing.
workbook::Result ConnectExcel(workbook::Application& ExcelApp, bool ForceNew);
// Opens the saved protocol for the user and returns at once; how that went comes to
// `answer` later, while `receiver` lives.
void ShowExcel(workbook::Application& ExcelApp, const QString& path, QObject* receiver,
               workbook::Application::Answer answer);

// One press of "Протокол" (main thread): checks the selection, asks for the
// matched-pair parameters when "КТПР" is ticked, fills a workbook from the kind's
// template into ExcelBook, saves it where it lasts and opens it. The file goes into
// the folder of the open project (a new project's is the documents folder) as
// "<project>-<kind>-<yyyyMMdd-HHmmss>.xlsx" (kind resistance, ktpr, thermocouple or
// current; "-2", "-3", … rather than replace a file) and the message pane names it.
// The opening is not waited for: a protocol no program opened is told with its file
// when the desktop's answer comes, over the results page while it lives. Messages go
// through state.prompts. The button is disabled while it runs. A workbook that could
// not be filled or saved leaves no file.
ProtocolOutcome RecordExcel(AppState& state, workbook::Application& ExcelApp,
                            std::shared_ptr<workbook::Workbook>& ExcelBook,
                            const KtprDialog& showKtprDialog);

// What a protocol writes for a missing value, and for a number its cell cannot hold.
inline constexpr const char* NoValueCell = "**********";

// The cell holds the value: it is finite and, rounded to `precision` significant
// digits, has no more than `precision` digits before the point.
bool ProtocolHolds(long double value, int precision);
// A protocol number: the fixed-point text of the value rounded to at most
// `precision` significant digits and to `decimals` decimals, padded with zeros to
// `decimals` decimals, "." as separator ("12.5" in the cell tables is precision 12,
// 5 decimals). A value the cell cannot hold (ProtocolHolds) gives "**********",
// never "INF" or a number in the general format. A value that rounds to zero has
// no sign.
QString ProtocolFixed(long double value, int precision, int decimals);
// The same, but NoValue gives "**********".
QString ProtocolTested(long double value, int precision, int decimals);

}  // namespace kord4
