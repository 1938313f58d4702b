// The module ostrane._engine: the study library's front end for Python. Values arrive as texts,
// the table leaves as columns; the study swims with the GIL released while this thread polls for
// Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "study/api/front_end.h"
#include "study/output/csv_table.h"

namespace py = pybind11;
using namespace ostrane::study;

namespace {

using Given = std::vector<OptionValues>;

// How often the waiting thread looks for Ctrl-C and redraws the progress line.
constexpr std::chrono::milliseconds kPollEvery{50};

// A real field as the CSV writes it, correctly rounded; an empty one is not a number.
double RealValue(const std::string& field) {
    double value = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

std::int64_t WholeValue(const std::string& field) {
    std::int64_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

// One column of the table, typed by its kind.
py::object Column(const std::vector<std::vector<std::string>>& rows, std::size_t c) {
    const ColumnKind kind = kCsvColumns[c].kind;
    if (kind == ColumnKind::Text) {
        py::list texts;
        for (const auto& row : rows) {
            texts.append(row[c]);
        }
        return std::move(texts);
    }
    if (kind == ColumnKind::Real) {
        py::array_t<double> values(static_cast<py::ssize_t>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            values.mutable_at(r) = RealValue(rows[r][c]);
        }
        return std::move(values);
    }
    py::array_t<std::int64_t> values(static_cast<py::ssize_t>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        values.mutable_at(r) = WholeValue(rows[r][c]);
    }
    return std::move(values);
}

void Write(const py::object& stream, const std::string& text) {
    if (!text.empty()) {
        stream.attr("write")(text);
        stream.attr("flush")();
    }
}

// Swims with the GIL released; every kPollEvery takes it back to look for Ctrl-C, which raises
// KeyboardInterrupt here and stops the study on the way out.
py::dict Study(const Given& given, bool progress) {
    BackgroundStudy swum(given);
    const py::object err = py::module_::import("sys").attr("stderr");
    {
        py::gil_scoped_release released;
        while (!swum.WaitFor(kPollEvery)) {
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
            if (progress) {
                Write(err, swum.TakeProgress());
            }
        }
    }
    if (progress) {
        Write(err, swum.TakeProgress());
    }
    const auto rows = swum.Table();
    py::dict table;
    for (std::size_t c = 0; c < kCsvColumns.size(); ++c) {
        table[kCsvColumns[c].name] = Column(rows, c);
    }
    return table;
}

py::dict Tracks(const Given& given, const std::string& count) {
    const std::vector<TrackPoint> points = CellTracks(given, count);
    const auto n = static_cast<py::ssize_t>(points.size());
    py::array_t<std::int64_t> track(n);
    py::array_t<std::int32_t> leg(n);
    py::array_t<double> x(n);
    py::array_t<double> y(n);
    for (py::ssize_t i = 0; i < n; ++i) {
        const TrackPoint& p = points[static_cast<std::size_t>(i)];
        track.mutable_at(i) = p.track;
        leg.mutable_at(i) = p.leg;
        x.mutable_at(i) = p.x;
        y.mutable_at(i) = p.y;
    }
    py::dict table;
    table["track"] = track;
    table["leg"] = leg;
    table["x"] = x;
    table["y"] = y;
    return table;
}

py::array_t<double> Theory(const Given& given) {
    const std::vector<double> theories = RmsTheories(given);
    return py::array_t<double>(static_cast<py::ssize_t>(theories.size()), theories.data());
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The study engine of ostrane; see the package ostrane.";
    py::class_<OptionValues>(m, "OptionValues")
        .def(py::init<std::string, std::vector<std::string>>());
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) {
                std::rethrow_exception(failure);
            }
        } catch (const StudyRefused& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    m.def("study", &Study);
    m.def("tracks", &Tracks);
    m.def("theory", &Theory);
    m.def("number_text", &NumberText);
}
