// The module ostrane._engine: the study library's front end for Python. Arguments arrive checked
// for type by the Python code, as a dict of lists of numbers and names, and behavioural states as
// tuples of names and numbers, and go to the study library as such; its checks name them as Python
// does. Tables leave as columns,
// each of the NumPy type its kind takes, with a mask beside the whole numbers a row may lack. The
// study swims with the GIL released while this thread polls for Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/api/front_end.h"
#include "study/api/trap_front_end.h"
#include "study/plan/state_values.h"

namespace py = pybind11;
using namespace ostrane::study;

namespace {

// How often the waiting thread looks for Ctrl-C and redraws the progress line.
constexpr std::chrono::milliseconds kPollEvery{50};

// The arguments given: `given` maps each argument's name to a list of Python floats, ints or strs,
// one kind to a list, as the Python code checked them.
GivenArguments ArgumentsOf(const py::dict& given) {
    GivenArguments arguments;
    for (const auto& [key, value] : given) {
        const std::string name = key.cast<std::string>();
        const py::list items = value.cast<py::list>();
        if (items.empty() || py::isinstance<py::str>(items[0])) {
            arguments.Names(name, items.cast<std::vector<std::string>>());
        } else if (py::isinstance<py::float_>(items[0])) {
            arguments.Numbers(name, items.cast<std::vector<double>>());
        } else {
            // Python's ints have no bound: their digits, which the checks bound.
            std::vector<std::string> digits;
            for (const py::handle& item : items) {
                digits.push_back(py::str(item).cast<std::string>());
            }
            arguments.Digits(name, digits);
        }
    }
    return arguments;
}

std::vector<NamedNumber> NamedNumbers(const py::handle& pairs) {
    std::vector<NamedNumber> numbers;
    for (const py::handle& pair : pairs) {
        const auto [name, value] = pair.cast<std::pair<std::string, double>>();
        numbers.push_back({name, value});
    }
    return numbers;
}

std::optional<std::string> ModelName(const py::handle& model) {
    return model.is_none() ? std::nullopt : std::optional(model.cast<std::string>());
}

// The arguments, with the behavioural states as values where `states` gives them: None, or the
// tuple (states, transitions, initial) of the Python code, each state the tuple (name, step model
// or None, [(name, number), ...], turning model or None, [(name, number), ...]), the transitions
// a list of rows and initial a list, empty where not given.
GivenArguments ArgumentsOf(const py::dict& given, const py::object& states) {
    GivenArguments arguments = ArgumentsOf(given);
    if (!states.is_none()) {
        const auto parts = states.cast<py::tuple>();
        std::vector<StateValues> values;
        for (const py::handle& state : parts[0]) {
            const auto fields = state.cast<py::tuple>();
            values.push_back({fields[0].cast<std::string>(), ModelName(fields[1]),
                              NamedNumbers(fields[2]), ModelName(fields[3]),
                              NamedNumbers(fields[4])});
        }
        arguments.States(StateModelOf(values, parts[1].cast<std::vector<std::vector<double>>>(),
                                      parts[2].cast<std::vector<double>>()));
    }
    return arguments;
}

StudyOptions Given(const py::dict& given, const py::object& states) {
    const GivenArguments arguments = ArgumentsOf(given, states);
    return OptionsOf(arguments.Items(), Spelling::Arguments, arguments.GivenStates());
}

template <typename T>
py::array_t<T> Array(const std::vector<T>& values) {
    return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Whole numbers a row may lack: the pair of their values and a mask that is true where there is
// none.
py::tuple Masked(std::vector<std::int64_t> values) {
    std::vector<std::uint8_t> none(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        none[i] = values[i] == kNoWhole;
        values[i] = none[i] ? 0 : values[i];
    }
    return py::make_tuple(Array(values), Array(none).attr("astype")("bool"));
}

// A column: a list of strs, an array of int64 or float64, or for whole numbers a row may lack, the
// pair of their values and a mask (a count lacks one, as the states file's cksum where the states
// were given as values, in no row or in every row).
py::object Column(const TableColumn& column) {
    switch (column.kind) {
        case ColumnKind::Text:
            return py::cast(column.texts);
        case ColumnKind::OptionalInteger:
            return Masked(column.wholes);
        case ColumnKind::Count:
            if (std::find(column.wholes.begin(), column.wholes.end(), kNoWhole) !=
                column.wholes.end()) {
                return Masked(column.wholes);
            }
            return Array(column.wholes);
        case ColumnKind::Integer:
            return Array(column.wholes);
        case ColumnKind::Real:
            break;
    }
    return Array(column.reals);
}

// The table's columns in order, and its seed.
py::tuple TableOf(const ResultTable& table) {
    py::dict columns;
    for (const TableColumn& column : table.columns) {
        columns[py::str(column.name)] = Column(column);
    }
    return py::make_tuple(columns, table.seed);
}

void Write(const py::object& stream, const std::string& text) {
    if (!text.empty()) {
        stream.attr("write")(text);
        stream.attr("flush")();
    }
}

// Swims with the GIL released; every kPollEvery takes it back to look for Ctrl-C, which raises
// KeyboardInterrupt here and stops the study on the way out.
template <typename Background, typename Options>
py::tuple Swum(const Options& options, bool progress, const py::object& stream) {
    const bool terminal = progress && stream.attr("isatty")().cast<bool>();
    Background swum(options, terminal ? ProgressStyle::Terminal : ProgressStyle::Log);
    {
        py::gil_scoped_release released;
        while (!swum.WaitFor(kPollEvery)) {
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
            if (progress) {
                Write(stream, swum.TakeProgress());
            }
        }
    }
    if (progress) {
        Write(stream, swum.TakeProgress());
    }
    return TableOf(swum.Table());
}

py::tuple Study(const py::dict& given, const py::object& states, bool progress,
                const py::object& stream) {
    return Swum<BackgroundStudy>(Given(given, states), progress, stream);
}

py::tuple TrapStudy(const py::dict& given, const py::object& states, bool progress,
                    const py::object& stream) {
    const GivenArguments arguments = ArgumentsOf(given, states);
    return Swum<BackgroundTrapStudy>(
        TrapOptionsOf(arguments.Items(), Spelling::Arguments, arguments.GivenStates()), progress,
        stream);
}

py::tuple Tracks(const py::dict& given, const py::object& states, std::int64_t n) {
    return TableOf(TrackTable(Given(given, states), n));
}

py::tuple Endpoints(const py::dict& given, const py::object& states, std::int64_t n) {
    return TableOf(EndpointTable(Given(given, states), n));
}

py::tuple Theory(const py::dict& given, const py::object& states) {
    return TableOf(TheoryTable(Given(given, states)));
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The study engine of ostrane; see the package ostrane.";
    m.attr("__version__") = OSTRANE_VERSION;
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
    m.def("trap_study", &TrapStudy);
    m.def("tracks", &Tracks);
    m.def("endpoints", &Endpoints);
    m.def("theory", &Theory);
}
