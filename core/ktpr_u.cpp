#include "ktpr_u.h"

#include <QRegularExpression>
#include <string>
#include <string_view>
#include <utility>

#include "data_u.h"
#include "inifile.h"
#include "keep_rule.h"
#include "text.h"

namespace kord4 {

namespace {

long double ReadReal(const IniFile& ini, const std::string& key, long double defaultValue)
{
    long double v = 0;
    return ParseRecordReal(ini.ReadString(KtprSection, key, ""), v) ? v : defaultValue;
}

std::string Indexed(const char* name, size_t i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

std::string Real(long double v) { return GeneralText(v).toStdString(); }

// A key of the section's own forms: the pair's parameters and the table's numbered
// rows ("Tx[3]"), in any letter case, as a read finds them.
bool OwnKey(std::string_view key)
{
    static const QRegularExpression own(QStringLiteral("^(cold&hot|x0|x1|r|formula|(tx|dt|deviation)\\[\\d+\\])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return own.match(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).trimmed()).hasMatch();
}

}  // namespace

long double CalcDeviation(uint8_t formula, long double x0, long double x1, long double dT)
{
    if (formula == FormulaLinear)
        return x0 + x1 * dT;
    if (formula == FormulaInverse)
        return dT != 0 ? x0 / dT + x1 : 0;
    return 0;
}

bool LoadKtprParams(const QString& fileName, KtprParams& p)
{
    const IniFile ini(fileName.toStdString());
    p.ColdHot = ini.ReadBool(KtprSection, "Cold&Hot", false);
    p.X0 = ReadReal(ini, "X0", 0);
    p.X1 = ReadReal(ini, "X1", 0);
    p.R = ReadReal(ini, "R", 0);
    p.Formula = static_cast<uint8_t>(ini.ReadInteger(KtprSection, "Formula", 0));
    p.Tx.clear();
    p.dT.clear();
    p.Deviation.clear();
    for (size_t i = 1;; ++i) {
        const long double tx = ReadReal(ini, Indexed("Tx", i), NoValue);
        if (tx == NoValue)
            break;
        p.Tx.push_back(tx);
        p.dT.push_back(ReadReal(ini, Indexed("dT", i), NoValue));
        p.Deviation.push_back(ReadReal(ini, Indexed("Deviation", i), NoValue));
    }
    return true;
}

void SaveKtprParams(const QString& fileName, const KtprParams& p)
{
    std::vector<std::pair<std::string, std::string>> values = {
        {"Cold&Hot", p.ColdHot ? "1" : "0"},
        {"X0", Real(p.X0)},
        {"X1", Real(p.X1)},
        {"R", Real(p.R)},
        {"Formula", std::to_string(p.Formula)},
    };
    for (size_t i = 0; i < p.Tx.size(); ++i) {
        values.emplace_back(Indexed("Tx", i + 1), Real(p.Tx[i]));
        values.emplace_back(Indexed("dT", i + 1), Real(i < p.dT.size() ? p.dT[i] : NoValue));
        values.emplace_back(Indexed("Deviation", i + 1), Real(i < p.Deviation.size() ? p.Deviation[i] : NoValue));
    }
    IniFile ini(fileName.toStdString());
    // The dialog's keys are written anew, and a row deleted since takes its keys
    // with it; any other line of the section stays, as the keep rule writes it.
    RewriteSection(
        ini, KtprSection, [&](IniFile& f) { f.WriteSectionValues(KtprSection, values); }, OwnKey);
    ini.UpdateFile();
}

}  // namespace kord4
