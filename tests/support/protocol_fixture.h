// Protocols from projects built in the test: the model's stand-ins plus bare
// widgets of the settings page and of the results page (the point check list, the
// "КТПР" box, the "Протокол" button), recorded points whose results are set by
// hand, a scripted operator that records every message, a clock standing still,
// a project file in a temporary folder, where the protocols are saved, and an opener
// that records what it was asked to open and answers as told. Workbooks are read back with openpyxl.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "clock.h"
#include "command_gate.h"
#include "log_u.h"
#include "model_fixture.h"
#include "pointrez_u.h"
#include "prompts.h"
#include "protocol_u.h"
#include "rez_u.h"
#include "workbook.h"

namespace kord4::test {

// The operator: every message and question is recorded; questions get the
// scripted answers in turn (then No).
class RecordingPrompts : public Prompts {
public:
    struct Message {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };
    QMessageBox::StandardButton Ask(QWidget*, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        questions.push_back({caption, text, QMessageBox::Question});
        if (answers.empty())
            return QMessageBox::No;
        const auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void Tell(QWidget*, const QString& caption, const QString& text, QMessageBox::Icon icon) override
    {
        messages.push_back({caption, text, icon});
        if (onTell)
            onTell(text);
    }
    std::vector<Message> messages;
    std::vector<Message> questions;
    std::vector<QMessageBox::StandardButton> answers;
    std::function<void(const QString&)> onTell;
};

// A sensor's result at a point, as the point recorded it.
struct SensorAt {
    uint8_t kind = 3;
    QString name;
    QString serial;
    uint8_t nsh = 0;
    uint8_t cls = 0;
    QString tMin;
    QString tMax;
    QString length;
    long double value = 0;
    long double sdMean = 0;
    bool measured = true;
    bool included = true;
};

// The cells of a sheet read back: "B29" -> text, or "#9999" for a number.
using SheetCells = std::map<QString, QString>;

struct ReadBack {
    SheetCells cells;
    QStringList bold;
    QString error;
};

inline std::vector<ReadBack> ReadWorkbooks(const QStringList& paths)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KORD4_TEST_DATA_DIR "/protocol/cells.py")} + paths);
    std::vector<ReadBack> books;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        books.push_back({{}, {}, QStringLiteral("reader failed: ") + QString::fromUtf8(p.readAllStandardError())});
        return books;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ReadBack b;
        b.error = o.value("error").toString();
        const QJsonObject cells = o.value("cells").toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QJsonArray v = it.value().toArray();
            b.cells[it.key()] = v.at(0).toString() == "n" ? "#" + QString::number(v.at(1).toDouble(), 'g', 15)
                                                           : v.at(1).toString();
        }
        for (const QJsonValue& v : o.value("bold").toArray())
            b.bold << v.toString();
        books.push_back(std::move(b));
    }
    return books;
}

inline ReadBack ReadWorkbook(const QString& path)
{
    auto books = ReadWorkbooks({path});
    return books.empty() ? ReadBack{{}, {}, "nothing read"} : books.front();
}

// Every expected cell holds its text and no other cell holds anything.
inline void ExpectSheet(const SheetCells& actual, const SheetCells& expected, const char* what)
{
    for (const auto& [cell, text] : expected) {
        const auto it = actual.find(cell);
        EXPECT_TRUE(it != actual.end() && it->second == text)
            << what << " " << cell.toStdString() << ": expected \"" << text.toStdString() << "\", found "
            << (it == actual.end() ? std::string("nothing") : "\"" + it->second.toStdString() + "\"");
    }
    for (const auto& [cell, text] : actual)
        EXPECT_TRUE(expected.count(cell) == 1)
            << what << " " << cell.toStdString() << " holds \"" << text.toStdString() << "\" unexpectedly";
}

// A cell's text shows an absurd number: "INF", "NAN", a number in the general
// format ("1E400") or one wider than the widest cell holds (twelve digits before the
// point).
inline bool ShowsAnAbsurdNumber(const QString& text)
{
    static const QRegularExpression notANumber(QStringLiteral("\\b(inf|nan)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression exponent(QStringLiteral("^\\s*-?[0-9.]+[eE][-+]?[0-9]+\\s*$"));
    static const QRegularExpression fixed(QStringLiteral("^\\s*-?([0-9]+)(\\.[0-9]*)?\\s*$"));
    if (notANumber.match(text).hasMatch() || exponent.match(text).hasMatch())
        return true;
    const QRegularExpressionMatch m = fixed.match(text);
    return m.hasMatch() && m.captured(1).size() > 12;
}

inline void ExpectNoAbsurdCell(const SheetCells& cells)
{
    for (const auto& [cell, text] : cells)
        EXPECT_FALSE(ShowsAnAbsurdNumber(text)) << cell.toStdString() << " holds " << text.toStdString();
}

class ProtocolStandIns : public ModelStandIns {
public:
    ProtocolStandIns()
    {
        AppState& s = State();
        s.prompts = &prompts;
        s.clock = &clock;
        s.programDir = QStringLiteral(KORD4_BINARY_DIR "/ui");
        QWidget* h = host.get();
        SettingsControls& set = s.set;
        for (QLineEdit** ed : {&set.edSet01, &set.edSet02, &set.edSet03, &set.edSet04, &set.edSet05,
                               &set.edSet07, &set.edSet09})
            *ed = new QLineEdit(h);
        set.cbPressure = new QComboBox(h);
        set.cbPressure->addItems({QString::fromUtf8("мм.рт.ст."), QString::fromUtf8("кПа")});
        set.edSet01->setText(QString::fromUtf8("Петрова А.С."));
        set.edSet03->setText("21.5");
        set.edSet04->setText("748");
        set.edSet05->setText("52");
        set.edSet07->setText(QString::fromUtf8("КОРД-16"));
        set.edSet09->setText("0417");

        RezControls& r = s.rez;
        r.page = new QWidget(h);
        r.clbRez = new QListWidget(r.page);
        r.chbxRezKTPR = new QCheckBox(QString::fromUtf8("КТПР"), r.page);
        r.btnRezProtocol = new QPushButton(QString::fromUtf8("Протокол"), r.page);
        // As the main window enables "Протокол" from the gate.
        s.UpdateCommands = [&s] { s.rez.btnRezProtocol->setEnabled(Allowed(s, Command::Protocol)); };

        s.PrjFileName = shown.filePath(QStringLiteral("поверка.prj"));
        excel.setOpener([this](const QString& path, QObject*, workbook::Application::Answer answer) {
            opened << path;
            answer(opening);
        });
    }

    // A point at the end of PointList and of clbRez, checked.
    TPointRez& AddPoint(long double refT, long double prevRefT, int term, int calibrator,
                        long double refValue = NoValue, long double refSd = NoValue, bool checked = true)
    {
        AppState& s = State();
        const QString name = QStringLiteral("Точка №%1").arg(s.PointList.size() + 1);
        s.PointList.push_back(std::make_unique<TPointRez>(s, name));
        TPointRez& p = *s.PointList.back();
        p.refTemperature = refT;
        p.prevRefTemperature = prevRefT;
        p.refValue = refValue;
        p.refSdMean = refSd;
        p.SetTermIndex(term);
        p.SetCalibratorIndex(calibrator);
        auto* item = new QListWidgetItem(name, s.rez.clbRez);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return p;
    }

    static void Set(TPointRez& p, int channel, const SensorAt& a)
    {
        TChanRez& r = *p.results[static_cast<size_t>(channel - 1)];
        r.kind = a.kind;
        r.name = a.name;
        r.serial = a.serial;
        r.nsh = a.nsh;
        r.cls = a.cls;
        r.tMin = a.tMin;
        r.tMax = a.tMax;
        r.length = a.length;
        r.value = a.value;
        r.sdMean = a.sdMean;
        r.measured = a.measured;
        r.included = a.included;
    }

    TPointRez& Point(int i) { return *State().PointList[static_cast<size_t>(i)]; }
    void TickKtpr(bool on) { State().rez.chbxRezKTPR->setChecked(on); }
    void SetAdditionalInfo(const QString& text) { State().set.AdditionalInfo = text; }

    ProtocolOutcome Record(const KtprDialog& dialog = {}) { return RecordExcel(State(), excel, book, dialog); }

    // The messages told to the operator, in order.
    QStringList Told() const
    {
        QStringList t;
        for (const auto& m : prompts.messages)
            t << m.text;
        return t;
    }

    // The workbook shown last, copied to the artefacts under that name.
    QString KeepArtefact(const QString& name) const
    {
        const QString dir = QStringLiteral(KORD4_BINARY_DIR "/artifacts");
        QDir().mkpath(dir);
        const QString path = dir + "/" + name;
        QFile::remove(path);
        if (!opened.isEmpty())
            QFile::copy(opened.back(), path);
        return path;
    }

    // "Дата: " and the date of the hand clock as the protocols write it.
    static QString DateCell() { return QStringLiteral("Дата: 12.03.2026"); }

    RecordingPrompts prompts;
    ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(14, 5, 0))};
    QTemporaryDir shown;
    workbook::Application excel;
    std::shared_ptr<workbook::Workbook> book;
    QStringList opened;
    workbook::Opening opening;
};

}  // namespace kord4::test
