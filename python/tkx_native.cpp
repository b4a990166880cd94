// The native part of the tkx package: the engine's run entry point (driver/RunTables) for
// Python. It converts observations into the lines the engine reads and the tables it returns
// into NumPy arrays (one per column, the engine's own buffer handed over, no Python object per
// number) and releases the GIL while the engine computes. tkx/__init__.py builds the DataFrames.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <Python.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/ObservationWork.h"
#include "driver/Options.h"
#include "driver/RunTables.h"
#include "input/ObservationFile.h"

namespace py = pybind11;

namespace {

// A failure of the engine: its message lines, then where it happened on a line of its own.
struct EngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string MessageOf(const tkx::Outcome& outcome) {
    std::string text = outcome.Message;
    if (const std::string where = outcome.Where(); !where.empty()) text += (text.empty() ? "" : "\n") + where;
    return text;
}

// The parameter file a Model has read, shared read-only by its runs.
struct Definition {
    std::shared_ptr<const tkx::RunDefinition> Shared;
};

Definition ReadDefinition(const std::string& paramFile) {
    auto definition = std::make_shared<tkx::RunDefinition>();
    tkx::Outcome read;
    {
        py::gil_scoped_release release;
        read = tkx::ReadRunDefinition(paramFile, *definition);
    }
    if (!read.Ok) throw EngineError(MessageOf(read));
    return Definition{std::move(definition)};
}

// A vector of doubles as a NumPy array that owns it.
py::array_t<double> ToArray(std::vector<double>&& values) {
    auto* owned = new std::vector<double>(std::move(values));
    py::capsule free(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>({static_cast<py::ssize_t>(owned->size())}, {sizeof(double)}, owned->data(), free);
}

// Texts as a NumPy object array; equal texts share one str.
py::array ToObjectArray(const std::vector<std::string>& texts) {
    py::array result(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(texts.size())});
    auto** cells = static_cast<PyObject**>(result.mutable_data());
    std::unordered_map<std::string_view, PyObject*> seen;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PyObject*& text = seen[texts[i]];
        if (text == nullptr) {
            text = PyUnicode_DecodeUTF8(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()), "replace");
            if (text == nullptr) throw py::error_already_set();
        } else {
            Py_INCREF(text);
        }
        // The array's cells start as None; each takes its text's reference.
        Py_XDECREF(cells[i]);
        cells[i] = text;
    }
    return result;
}

// A table as a list of (title, unit, kind, values), kind "text", "integer" or "number".
py::list ToColumns(tkx::DataTable& table) {
    py::list columns;
    for (tkx::DataColumn& column : table.Columns) {
        py::object values =
            column.IsText ? py::object(ToObjectArray(column.Texts)) : py::object(ToArray(std::move(column.Numbers)));
        const char* kind = column.IsText ? "text" : column.IsInteger ? "integer" : "number";
        columns.append(py::make_tuple(column.Title, column.Unit, kind, values));
    }
    return columns;
}

// Python's signal handlers (Ctrl-C) are looked at a few times a second while a run goes on;
// a raised exception stops the run and is raised when it has ended.
struct SignalCheck {
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
    bool raised = false;
    bool operator()() {
        if (raised) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now < next) return false;
        next = now + std::chrono::milliseconds(200);
        py::gil_scoped_acquire acquire;
        raised = PyErr_CheckSignals() != 0;
        return raised;
    }
};

py::dict Run(tkx::RunRequest& request) {
    SignalCheck signals;
    request.StopRequested = [&signals] { return signals(); };
    tkx::RunTables tables;
    {
        py::gil_scoped_release release;
        tables = tkx::RunInMemory(request);
    }
    if (signals.raised) throw py::error_already_set();
    if (!tables.Result.Ok) throw EngineError(MessageOf(tables.Result));
    py::dict result;
    result["main"] = ToColumns(tables.Main);
    result["detail"] = ToColumns(tables.Detail);
    result["rows"] = tables.Main.Rows;
    py::list messages;
    for (const tkx::ObservationMessage& message : tables.Messages)
        messages.append(py::make_tuple(message.Number, message.Text));
    result["messages"] = messages;
    result["console"] = tables.Console;
    if (tables.CriteriaRun) {
        result["criteria"] = ToColumns(tables.Criteria);
        py::list benchmarks;
        for (const tkx::BenchmarkCell& cell : tables.Benchmarks) {
            benchmarks.append(py::make_tuple(cell.Acute ? "acute" : "chronic", cell.Title, cell.Value));
        }
        result["benchmarks"] = benchmarks;
        result["benchmark_note"] = tables.BenchmarkNote;
        result["exceedance_days"] = tables.ExceedanceDays;
    }
    return result;
}

tkx::RunRequest Request(const Definition& definition, const std::string& options, int workers) {
    if (workers < 1) throw py::value_error("workers must be at least 1");
    tkx::RunRequest request;
    request.Definition = definition.Shared;
    request.Options = options;
    request.Workers = workers;
    return request;
}

py::dict RunFile(const Definition& definition, const std::string& path, const std::string& options, int workers) {
    tkx::RunRequest request = Request(definition, options, workers);
    request.ObservationFile = path;
    return Run(request);
}

// Appends a number as the shortest text that reads back as it.
void AppendNumber(std::string& line, double value) {
    // An infinite value as a number beyond the range of numbers, which the reader reads as one.
    if (std::isinf(value)) {
        line += value > 0 ? "1e999" : "-1e999";
        return;
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    line.append(text, written.ptr);
}

// The observations as the lines of a file of the layout: the header lines, the count, then per
// row its labels in double quotes and its numbers. The frame's checks have refused labels with
// quotes or line ends and numbers that are not numbers.
std::string ObservationText(const std::vector<std::vector<std::string>>& labels, const double* numbers,
                            std::size_t rows, std::size_t numberColumns, bool windows) {
    std::string text;
    text.reserve(rows * (numberColumns * 14 + 40) + 64);
    if (windows) text.append("3.0.0\r\n").append(17, '\n').append("/*\n");
    text += std::to_string(rows) + "\n";
    text += windows ? "\n\n\n" : "\n\n";
    for (std::size_t r = 0; r < rows; ++r) {
        for (const std::vector<std::string>& column : labels) {
            text += '"';
            text += column[r];
            text += "\",";
        }
        for (std::size_t c = 0; c < numberColumns; ++c) {
            text += ' ';
            AppendNumber(text, numbers[r * numberColumns + c]);
        }
        text += '\n';
    }
    return text;
}

py::dict RunRows(const Definition& definition, const std::vector<std::vector<std::string>>& labels,
                 const py::array_t<double, py::array::c_style | py::array::forcecast>& numbers, bool windows,
                 const std::string& options, int workers) {
    tkx::RunRequest request = Request(definition, options, workers);
    if (numbers.ndim() != 2) throw py::value_error("the numbers must be a table of rows and columns");
    const auto rows = static_cast<std::size_t>(numbers.shape(0));
    const auto columns = static_cast<std::size_t>(numbers.shape(1));
    for (const std::vector<std::string>& column : labels) {
        if (column.size() != rows) throw py::value_error("every label column must have a text per row");
    }
    request.InMemory = true;
    request.FieldCount = static_cast<int32_t>(labels.size() + columns);
    {
        py::gil_scoped_release release;
        request.ObservationText = ObservationText(labels, numbers.data(), rows, columns, windows);
    }
    return Run(request);
}

py::dict ReadObservations(const std::string& path, bool windows) {
    tkx::ObservationTable table;
    tkx::Outcome read;
    {
        py::gil_scoped_release release;
        read = tkx::ReadObservationTable(path, windows, table);
    }
    if (!read.Ok) throw EngineError(MessageOf(read));
    const std::size_t rows = table.Numbers.size();
    const std::size_t numberColumns = rows > 0 ? table.Numbers[0].size() : 0;
    py::list labels;
    for (int c = 0; c < table.LabelColumns; ++c) {
        std::vector<std::string> column;
        column.reserve(rows);
        for (const std::vector<std::string>& row : table.Labels) {
            column.push_back(static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : "");
        }
        labels.append(ToObjectArray(column));
    }
    py::array_t<double> numbers({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(numberColumns)});
    double* cells = numbers.mutable_data();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < numberColumns; ++c) cells[r * numberColumns + c] = table.Numbers[r][c];
    }
    py::dict result;
    result["titles"] = table.Titles;
    result["labels"] = labels;
    result["numbers"] = numbers;
    return result;
}

// The option words' choice of the observation layout (/W); a bad word raises.
bool WindowsLayout(const std::string& options) {
    std::string printed;
    tkx::BufferConsole console(printed);
    tkx::RunSettings settings;
    std::vector<std::string> words;
    const tkx::Outcome read = tkx::ReadOptionWords(options, console, settings, words);
    if (!read.Ok) throw EngineError(MessageOf(read));
    return settings.WindowsInput;
}

// Each value as the engine reads the front end's number field of it ("%14.7e" with a
// three-digit exponent up to a magnitude of 0.1, "%14.4f" above).
py::array_t<double> FrontEndNumbers(const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
    py::array_t<double> result(values.size());
    const double* in = values.data();
    double* out = result.mutable_data();
    for (py::ssize_t i = 0; i < values.size(); ++i) {
        char text[64];
        if (std::fabs(in[i]) <= 0.1) {
            std::snprintf(text, sizeof text, "%.7E", in[i]);
        } else {
            std::snprintf(text, sizeof text, "%.4f", in[i]);
        }
        out[i] = tkx::FieldNumber(text);
    }
    return result;
}

}  // namespace

PYBIND11_MODULE(_tkx, m) {
    m.doc() = "The native part of the tkx package: the engine's runs, tables as arrays.";
    py::register_exception<EngineError>(m, "Error");
    py::class_<Definition>(m, "Definition")
        .def_property_readonly("parameter_file", [](const Definition& d) { return d.Shared->ParamFile; })
        .def_property_readonly("warnings", [](const Definition& d) { return d.Shared->Warnings; });
    m.def("read_definition", &ReadDefinition, py::arg("parameter_file"));
    m.def("run_file", &RunFile, py::arg("definition"), py::arg("path"), py::arg("options"), py::arg("workers"));
    m.def("run_rows", &RunRows, py::arg("definition"), py::arg("labels"), py::arg("numbers"), py::arg("windows"),
          py::arg("options"), py::arg("workers"));
    m.def("read_observations", &ReadObservations, py::arg("path"), py::arg("windows_layout"));
    m.def("windows_layout", &WindowsLayout, py::arg("options"));
    m.def("front_end_numbers", &FrontEndNumbers, py::arg("values"));
    m.def("front_end_titles", [] { return tkx::FrontEndTitles(); });
}
