#include "reports/TextTables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "reports/TextFormat.h"

namespace tkx {

namespace {

void WriteLine(std::string& out, const std::string& line) {
    out += line;
    out += kLineEnd;
}

// Room for a row of the table's cells and its line end, so that the row is built without
// growing (a cell wider than its column only makes it grow once).
std::size_t RowRoom(const TableDescription& table) {
    std::size_t room = 2;
    for (const TableColumn& column : table.Columns) room += static_cast<std::size_t>(std::max<int>(column.Width, 10));
    return room;
}

}  // namespace

void AppendTextTitles(std::string& out, const TableDescription& layout) {
    if (layout.Columns.empty()) return;
    const std::size_t room = RowRoom(layout);
    std::string titles;
    titles.reserve(room);
    for (const TableColumn& column : layout.Columns) AppendLabelCell(titles, column.Title, column.Width);
    WriteLine(out, titles);
    if (layout.UnitRow) {
        std::string units;
        units.reserve(room);
        for (const TableColumn& column : layout.Columns) AppendLabelCell(units, column.Unit, column.Width);
        WriteLine(out, units);
    }
}

namespace {

// A number cell of up to this width is written without looking at it further: the buffer below
// keeps room for one (with its slack) at all times. PutNumberCell pads these with one copy.
constexpr int kPlainWidth = 26;
constexpr std::size_t kPlainRoom = kPlainWidth + kCellSlack;

// The most a cell other than a plain number cell takes, its slack included.
std::size_t CellRoom(const TableColumn& column, const CellValue& cell) {
    std::size_t room = static_cast<std::size_t>(std::max<int>(column.Width, 10)) + kCellSlack;
    if (column.Kind == CellKind::Label) room += cell.Text.size();
    if (column.Kind == CellKind::PH) room += kPHCellExtra;
    return room;
}

char* PutCell(char* p, const TableColumn& column, const CellValue& cell) {
    switch (column.Kind) {
        case CellKind::Label:
            return PutLabelCell(p, cell.Text, column.Width);
        case CellKind::PH:
            // The pH is always printed: the description has it whatever the solve gave.
            return PutPHCell(p, static_cast<float>(cell.Present ? cell.Value : 0.0), column.Width);
        case CellKind::Number:
            break;
    }
    return cell.Present ? PutNumberCell(p, cell.Value, column.Width) : PutNACell(p, column.Width);
}

// A cell too wide for the row's buffer, appended through room made in `out`.
void AppendCell(std::string& out, const TableColumn& column, const CellValue& cell) {
    const std::size_t start = out.size();
    out.resize(start + CellRoom(column, cell));
    char* end = PutCell(out.data() + start, column, cell);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// The row's buffer: its bytes go to `out` whenever it may not hold the next cell, so that `out`
// grows a few times a row instead of once a cell, and no room is filled in advance.
struct RowBuffer {
    static constexpr std::size_t kSize = 4096;
    std::string& Out;
    char Bytes[kSize];  // left as they are until written

    explicit RowBuffer(std::string& out) : Out(out) {}

    char* Flush(char* p) {
        Out.append(Bytes, static_cast<std::size_t>(p - Bytes));
        return Bytes;
    }
};

// Any cell but a plain number cell, at p or (wider than the buffer) through `out`.
[[gnu::noinline]] char* PutOtherCell(RowBuffer& buffer, char* p, const TableColumn& column, const CellValue& cell) {
    const std::size_t room = CellRoom(column, cell);
    if (room > static_cast<std::size_t>(buffer.Bytes + RowBuffer::kSize - p)) {
        p = buffer.Flush(p);
        if (room > RowBuffer::kSize) {
            AppendCell(buffer.Out, column, cell);
            return p;
        }
    }
    return PutCell(p, column, cell);
}

}  // namespace

void AppendTextRow(std::string& out, const TableDescription& layout, std::span<const CellValue> cells) {
    const std::size_t count = std::min(layout.Columns.size(), cells.size());
    if (count == 0) return;
    const TableColumn* column = layout.Columns.data();
    const TableColumn* const columnsEnd = column + count;
    const CellValue* cell = cells.data();
    RowBuffer buffer(out);
    char* p = buffer.Bytes;
    char* const plainLimit = buffer.Bytes + (RowBuffer::kSize - kPlainRoom);
    for (; column != columnsEnd; ++column, ++cell) {
        if (column->Kind == CellKind::Number && column->Width <= kPlainWidth) [[likely]] {
            if (p > plainLimit) p = buffer.Flush(p);
            p = cell->Present ? PutNumberCell(p, cell->Value, column->Width) : PutNACell(p, column->Width);
        } else {
            p = PutOtherCell(buffer, p, *column, *cell);
        }
    }
    buffer.Flush(p);
    out += kLineEnd;
}

void WriteTextRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    std::string text;
    if (withTitles) AppendTextTitles(text, table);
    std::vector<CellValue> cells;
    DescribedValues(table, cells);
    AppendTextRow(text, table, cells);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteTextRows(out, SimTableColumns(in, TableForm::Text, modelpH, obsNumber == 1), obsNumber == 1);
}

void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteTextRows(out, DetTableColumns(in, TableForm::Text, obsNumber == 1), obsNumber == 1);
}

}  // namespace tkx
