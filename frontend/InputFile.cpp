#include "frontend/InputFile.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/NumberCell.h"

namespace tkx {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr double kInvalid = -999;
constexpr double kCopperWeight = 63.546;  // g/mol, for µg/L to mol/L

constexpr const char* kTitleLine =
    "T_F  Site                   Sample                        Temp.          HA              pH"
    "      Cu              DOC1          DOC2           DOC3           DOC4           Al"
    "             FeIII          Ca             Mg             Na             K              SO4"
    "            Cl             DIC            PO4            BL2";
constexpr const char* kUnitLine =
    "                                                          deg C          %                "
    "       mol/L           mg/L          mg/L           mg/L           mg/L           mol/L"
    "          mol/L          mol/L          mol/L          mol/L          mol/L          mol/L"
    "          mol/L          mol/L          mol/L          mol/L";

// Major ions from salinity: mol/L at salinity 35, scaled by S / 35. Order: Ca, Mg, Na, K, SO4,
// Cl, DIC, PO4.
constexpr std::array<double, 8> kSeaWaterAt35 = {0.01002, 0.05148, 0.45712,  0.009951,
                                                 0.02752, 0.532,   0.001998, 0.00233};

struct CellValue {
    double Value = kInvalid;
    bool Valid = false;
};

CellValue Read(const Grid& input, int row, int col, bool mustBePositive) {
    if (col == kColCu) {
        // Below the detection limit: the engine takes the negative limit as a censored value.
        if (const std::optional<double> limit = CensoredValue(input.At(row, col))) return {-*limit, true};
    }
    const std::optional<double> number = ParseNumber(input.At(row, col));
    if (!number || (mustBePositive && !(*number > 0))) return {};
    return {*number, true};
}

// "%-20s": the label padded with blanks to at least 20 bytes, as the engine counts them.
std::string PaddedLabel(const std::string& label) {
    std::string text = Trimmed(label);
    if (text.size() < 20) text.append(20 - text.size(), ' ');
    return text;
}

std::string DataLine(const Grid& input, int row, bool censoredAsLimit) {
    const CellValue temperature = Read(input, row, kColTemperature, false);
    const CellValue pH = Read(input, row, kColPH, true);
    CellValue cu = Read(input, row, kColCu, true);
    if (censoredAsLimit && cu.Valid && cu.Value < 0) cu.Value = -cu.Value;
    const CellValue doc = Read(input, row, kColDOC, true);
    const CellValue salinity = Read(input, row, kColSalinity, true);
    const bool valid = temperature.Valid && pH.Valid && cu.Valid && doc.Valid && salinity.Valid;

    std::string line = valid ? "\"T\"," : "\"F\",";
    line += '"';
    line += PaddedLabel(input.At(row, kColSite));
    line += "\",\"";
    line += PaddedLabel(input.At(row, kColSample));
    line += "\",";
    const auto add = [&line](double value) { line += InputNumberField(value); };
    add(temperature.Value);
    add(10);  // humic share, %
    add(pH.Value);
    add(cu.Value * 1e-6 / kCopperWeight);
    for (int i = 0; i < 4; ++i) add(doc.Value);
    add(1e-10);  // Al
    add(1e-10);  // FeIII
    for (const double atSalinity35 : kSeaWaterAt35) add(salinity.Value * atSalinity35 / 35);
    add(1.78e-11);  // BL2
    return line;
}

}  // namespace

std::optional<double> CensoredValue(std::string_view text) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed.front() != '<') return std::nullopt;
    const std::optional<double> limit = ParseNumber(std::string_view(trimmed).substr(1));
    if (!limit || !(*limit > 0)) return std::nullopt;
    return limit;
}

std::string MissingValueNote(const Grid& input, int row) {
    const CellValue temperature = Read(input, row, kColTemperature, false);
    if (!temperature.Valid) return "Not computed: no Temperature.";
    for (const int col : {kColPH, kColCu, kColDOC, kColSalinity}) {
        if (!Read(input, row, col, true).Valid) {
            return "Not computed: " + InputTitle(col) + " is empty or not above 0.";
        }
    }
    return "";
}

int ObservationRowCount(const Grid& input) {
    for (int row = input.Rows - 1; row >= kTitleRows; --row) {
        for (int col = kColTemperature; col < input.Cols && col < kDescriptionCol; ++col) {
            if (input.NonBlank(row, col)) return row - kTitleRows + 1;
        }
    }
    return 0;
}

std::string InputNumberField(double value) {
    char buffer[64];
    if (std::fabs(value) <= 0.1) {
        // The C library writes at least two exponent digits; the file has three.
        char mantissa[48];
        std::snprintf(mantissa, sizeof mantissa, "%.7E", value);
        std::string text = mantissa;
        const std::size_t e = text.find('E');
        const std::string digits = text.substr(e + 2);
        text = text.substr(0, e + 2) + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
        std::snprintf(buffer, sizeof buffer, " %14s", text.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, " %14.4f", value);
    }
    return buffer;
}

std::string InputFileText(const Grid& input, const std::string& description, int rowCount, bool censoredAsLimit) {
    std::string text = "3.0.0";
    text += kLineEnd;
    for (int i = 0; i < 17; ++i) text += kLineEnd;
    text += "/*";
    text += kLineEnd;
    text += std::to_string(rowCount) + kLineEnd;
    // One line: a line break inside the description would shift every later line.
    std::string oneLine = Trimmed(description);
    for (char& c : oneLine) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    text += oneLine + kLineEnd;
    text += std::string(kTitleLine) + kLineEnd;
    text += std::string(kUnitLine) + kLineEnd;
    for (int obs = 1; obs <= rowCount; ++obs) text += DataLine(input, obs + kTitleRows - 1, censoredAsLimit) + kLineEnd;
    text += "/*";
    text += kLineEnd;
    text += "3,0,0";
    text += kLineEnd;
    return text;
}

std::vector<std::string> UnreadableCells(const Grid& input, int rowCount) {
    std::vector<std::string> problems;
    for (int obs = 1; obs <= rowCount; ++obs) {
        const int row = obs + kTitleRows - 1;
        for (const int col : {kColSite, kColSample}) {
            if (input.At(row, col).find('"') != std::string::npos) {
                problems.push_back("Row " + std::to_string(obs) + ", " + InputTitle(col) +
                                   ": a label cannot hold a double quote (\").");
            }
            if (input.At(row, col).find_first_of("\r\n") != std::string::npos) {
                problems.push_back("Row " + std::to_string(obs) + ", " + InputTitle(col) +
                                   ": a label cannot hold a line break.");
            }
        }
        for (int col = kColTemperature; col <= kColSalinity; ++col) {
            if (col == kColCu && CensoredValue(input.At(row, col))) continue;
            if (input.NonBlank(row, col) && !ParseNumber(input.At(row, col))) {
                problems.push_back("Row " + std::to_string(obs) + ", " + InputTitle(col) + ": \"" +
                                   Trimmed(input.At(row, col)) + "\" is not a number.");
            }
        }
    }
    return problems;
}

}  // namespace tkx
