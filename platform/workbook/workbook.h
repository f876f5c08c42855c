// The workbook layer: the spreadsheet operations the protocol writer drives, over
// .xlsx files on disk instead of a spreadsheet program driven by automation.
//
// A workbook is made from a template file, filled cell by cell on its sheets, saved
// as a new file where the caller keeps it, and opened in the desktop's spreadsheet
// program, where the user reviews and prints it.
//
// Rows and columns are 1-based. Every operation answers a Result; a failed one
// leaves the sheet as it was. Formulas are kept as written: moving, copying or
// inserting cells never re-references them.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace kord4::workbook {

// The size of a worksheet in the .xlsx format.
inline constexpr int MaxRow = 1048576;
inline constexpr int MaxColumn = 16384;

// What an operation answers: success, or a failure with a text the caller can show.
class [[nodiscard]] Result {
public:
    static Result Ok() { return Result(); }
    static Result Fail(QString message) { return Result(std::move(message)); }

    bool ok() const { return failed_ == false; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return message_; }

private:
    Result() = default;
    explicit Result(QString message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    QString message_;
};

struct CellRef {
    int row = 0;
    int column = 0;
};

// A rectangle of cells, corners included.
struct Area {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;

    int rows() const { return bottom - top + 1; }
    int columns() const { return right - left + 1; }
    friend bool operator==(const Area&, const Area&) = default;
};

// "B29" -> row 29, column 2; "$B$29" is accepted as well.
Result ParseA1(const QString& address, CellRef& out);
// Row 29, column 2 -> "B29".
QString ToA1(int row, int column);

class Application;
class Workbook;
struct Clipboard;
struct SheetModel;
struct WorkbookModel;

// One worksheet of a workbook; owned by its workbook.
class Worksheet {
public:
    ~Worksheet();
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const QString& name() const;

    // The rectangle between two A1 addresses ("B29", "H33") or two cells, in any order.
    Result Range(const QString& first, const QString& last, Area& out) const;
    Result Range(CellRef first, CellRef last, Area& out) const;

    // Cell as a text, or as a number where the caller asks for one (finite values only).
    Result SetText(int row, int column, const QString& text);
    Result SetNumber(int row, int column, double value);
    // The text the cell shows: shared and inline strings as written, numbers as stored
    // (the number format is not applied), an empty or missing cell as "".
    Result Text(int row, int column, QString& out) const;

    // Copy: the range's cells (values, styles, merges inside it) wait for Insert
    // until EndCopy or the next Copy. A range that cuts through a merge is refused.
    Result Copy(const Area& area);
    // Insert, shifting down: with a copy pending, the copied cells are inserted with
    // their top-left corner at the range's top-left cell; else blank cells of the
    // range's size, formatted like the cells above them. Only the cells of the
    // inserted columns move. A merge crossing the edge of those columns, or the row
    // where the cells go in, is refused as the spreadsheet program refuses it.
    Result Insert(const Area& area);
    // Delete, shifting up: only the cells of the range's columns move; merges are
    // treated as for Insert.
    Result Delete(const Area& area);
    // A whole blank row above `row`, formatted like the row above it; everything
    // below moves down: cells, row heights, merges, the defined names' rows.
    Result InsertRow(int row);
    // The cell's own style gets a bold font; other cells of the same style keep theirs.
    Result Bold(int row, int column);

private:
    friend class Workbook;
    friend struct WorkbookModel;
    Worksheet(WorkbookModel* book, std::unique_ptr<SheetModel> sheet);

    WorkbookModel* book_;
    std::unique_ptr<SheetModel> sheet_;
};

// A workbook made from a template; kept in memory until saved.
class Workbook {
public:
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The worksheet of that name (compared as the spreadsheet program does,
    // ignoring case); the pointer stays valid as long as the workbook.
    Result Sheet(const QString& name, Worksheet*& out);
    // Writes the workbook as an .xlsx file; an existing file is replaced.
    Result SaveAs(const QString& path);
    // Writes the workbook as "<folder>/<name>.xlsx", or as "<name>-2.xlsx",
    // "<name>-3.xlsx", … when that name is taken: a file already there is never
    // replaced, and a failed save leaves no file behind. `path` is the file written.
    Result SaveNew(const QString& folder, const QString& name, QString& path);

    const QString& templatePath() const;

private:
    friend class Application;
    explicit Workbook(std::unique_ptr<WorkbookModel> model);

    std::unique_ptr<WorkbookModel> model_;
};

// How opening a saved workbook for the user went.
struct Opening {
    enum Outcome {
        Opened,     // a program has it
        NoHandler,  // the desktop knows no program for spreadsheets
        Failed,     // the desktop's opener could not start or reported a failure
        NoAnswer,   // a helper of the desktop did not answer in its time
    };
    Outcome outcome = Opened;
    // What went wrong in the opener's own words ("xdg-open: exit status 4"), for
    // standard error rather than the operator; empty when opened.
    QString detail;
};

// The media type of an .xlsx workbook.
inline constexpr const char* XlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Stands in for the spreadsheet application: it makes workbooks, holds the pending
// copy and opens saved workbooks for the user.
class Application {
public:
    // How an opening went; called once, on the thread that asked for the opening.
    using Answer = std::function<void(const Opening&)>;
    // Starts opening a saved workbook for the user and answers when it knows how
    // that went, at once or later from the event loop. Whatever it keeps while it
    // works lives under `opening`, which is deleted once the answer is told or the
    // opening is ended; an answer given after that is dropped.
    using Opener = std::function<void(const QString& path, QObject* opening, Answer answer)>;

    // How long a helper of the desktop has to answer, in milliseconds: xdg-mime reads
    // a few small files, and xdg-open hands the file on or starts the program.
    static constexpr int DesktopAnswerMs = 10000;

    // Opens with DesktopOpener().
    Application();
    // Ends the openings under way (EndOpenings).
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void setOpener(Opener opener);

    // The desktop's way, without ever waiting for it: `xdg-mime query default` is
    // asked for the program of .xlsx files; naming none, failing or not starting is
    // NoHandler, and no answer within queryMs is NoAnswer. Then `xdg-open` opens the
    // file: a start that fails or an exit status other than 0 within openMs is
    // Failed, and an xdg-open still running after openMs runs the program itself in
    // the foreground (a desktop without its own opener): the file is open. Each
    // helper runs in a session of its own. An opening ended before its answer kills
    // its xdg-mime (and whatever that started), but leaves a started xdg-open to run
    // on its own: it may already be the user's spreadsheet.
    static Opener DesktopOpener(int queryMs = DesktopAnswerMs, int openMs = DesktopAnswerMs);
    // The xdg-opens that ended openings left to run and that have not yet ended and
    // been let go; one still running when the program ends stays with the system.
    static int HelpersLeftRunning();

    // Nothing to bind to: the layer is always there.
    Result Bind();
    // A new workbook from a template file (.xlsx or .xltx); a missing file or one
    // that is not a spreadsheet workbook is refused.
    Result NewWorkbook(const QString& templatePath, std::shared_ptr<Workbook>& out);
    // The pending copy ends (CutCopyMode := false).
    void EndCopy();
    // Opens a saved workbook for the user through the opener and returns at once.
    // The answer comes later, from the event loop, and only while the receiver (when
    // one is given) and this application live and the opening was not ended.
    void Open(const QString& path, QObject* receiver, Answer answer);
    // Ends every opening under way: none answers after this.
    void EndOpenings();

private:
    Opener opener_;
    std::shared_ptr<Clipboard> clipboard_;
    int nextId_ = 1;
    // The parent of the openings under way.
    std::unique_ptr<QObject> openings_;
};

}  // namespace kord4::workbook
