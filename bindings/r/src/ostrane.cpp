// The study library's front end for R. Arguments arrive checked for type and length by the R code,
// as a named list of vectors and behavioural states as a list of names and numbers, and go to the
// study library as numbers and names; its checks name them as R does. Tables leave as lists of
// columns, each of the R type its kind takes: character, integer, bit64's integer64 for counts and
// seeds, double. The study swims on threads of its own while R's thread polls for interrupts.
#include <Rcpp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/api/front_end.h"
#include "study/api/trap_front_end.h"
#include "study/plan/state_values.h"

using namespace ostrane::study;

namespace {

// How often R's thread looks for an interrupt and redraws the progress line.
constexpr std::chrono::milliseconds kPollEvery{50};

// The arguments given: `given` is a named list of vectors, each double, integer, bit64's integer64
// or character, checked for type and length by the R code.
GivenArguments ArgumentsOf(const Rcpp::List& given) {
    const Rcpp::CharacterVector names = given.names();
    GivenArguments arguments;
    for (R_xlen_t k = 0; k < given.size(); ++k) {
        const std::string name = Rcpp::as<std::string>(names[k]);
        const SEXP values = given[k];
        if (Rf_inherits(values, "integer64")) {
            std::vector<std::int64_t> wholes(static_cast<std::size_t>(Rf_xlength(values)));
            std::memcpy(wholes.data(), REAL(values), wholes.size() * sizeof(std::int64_t));
            arguments.Wholes(name, wholes);
        } else if (TYPEOF(values) == REALSXP) {
            arguments.Numbers(name, Rcpp::as<std::vector<double>>(values));
        } else if (TYPEOF(values) == INTSXP) {
            const auto integers = Rcpp::as<std::vector<int>>(values);
            arguments.Wholes(name, std::vector<std::int64_t>(integers.begin(), integers.end()));
        } else {
            arguments.Names(name, Rcpp::as<std::vector<std::string>>(values));
        }
    }
    return arguments;
}

std::vector<NamedNumber> NamedNumbers(const Rcpp::NumericVector& values) {
    std::vector<NamedNumber> numbers;
    const Rcpp::CharacterVector names =
        values.size() == 0 ? Rcpp::CharacterVector() : Rcpp::CharacterVector(values.names());
    for (R_xlen_t k = 0; k < values.size(); ++k) {
        numbers.push_back({Rcpp::as<std::string>(names[k]), values[k]});
    }
    return numbers;
}

std::optional<std::string> ModelName(const SEXP model) {
    return Rf_isNull(model) ? std::nullopt : std::optional(Rcpp::as<std::string>(model));
}

// The arguments, with the behavioural states as values where `states` gives them: NULL, or
// list(states, transitions, initial) of the R code, each state list(name, step_model or NULL,
// steps as a named double vector, turn_model or NULL, turns as one), the transitions a list of
// rows and initial a double vector, empty where not given.
GivenArguments ArgumentsOf(const Rcpp::List& given, const SEXP states) {
    GivenArguments arguments = ArgumentsOf(given);
    if (!Rf_isNull(states)) {
        const Rcpp::List parts(states);
        std::vector<StateValues> values;
        for (const SEXP state : Rcpp::List(parts["states"])) {
            const Rcpp::List fields(state);
            values.push_back({Rcpp::as<std::string>(fields["name"]),
                              ModelName(fields["step_model"]), NamedNumbers(fields["steps"]),
                              ModelName(fields["turn_model"]), NamedNumbers(fields["turns"])});
        }
        std::vector<std::vector<double>> rows;
        for (const SEXP row : Rcpp::List(parts["transitions"])) {
            rows.push_back(Rcpp::as<std::vector<double>>(row));
        }
        arguments.States(
            StateModelOf(values, std::move(rows), Rcpp::as<std::vector<double>>(parts["initial"])));
    }
    return arguments;
}

StudyOptions Given(const Rcpp::List& given, const SEXP states) {
    const GivenArguments arguments = ArgumentsOf(given, states);
    return OptionsOf(arguments.Items(), Spelling::Arguments, arguments.GivenStates());
}

// bit64's integer64: the 64 bits of each value in a double's place, NA the least value.
SEXP Integer64(const std::vector<std::int64_t>& values) {
    Rcpp::NumericVector column(values.size());
    std::memcpy(column.begin(), values.data(), values.size() * sizeof(std::int64_t));
    column.attr("class") = "integer64";
    return column;
}

SEXP Column(const TableColumn& column) {
    switch (column.kind) {
        case ColumnKind::Text:
            return Rcpp::wrap(column.texts);
        case ColumnKind::Integer:
        case ColumnKind::OptionalInteger: {
            Rcpp::IntegerVector values(column.wholes.size());
            std::transform(column.wholes.begin(), column.wholes.end(), values.begin(),
                           [](std::int64_t value) {
                               return value == kNoWhole ? NA_INTEGER : static_cast<int>(value);
                           });
            return values;
        }
        case ColumnKind::Count:
            return Integer64(column.wholes);
        case ColumnKind::Real:
            break;
    }
    Rcpp::NumericVector values(column.reals.size());
    std::transform(column.reals.begin(), column.reals.end(), values.begin(), [](double value) {
        // R's NA, not NaN, where a row has no value.
        return std::isnan(value) ? NA_REAL : value;
    });
    return values;
}

// The table as a list of columns, with its seed as an attribute.
Rcpp::List TableList(const ResultTable& table) {
    Rcpp::List columns(table.columns.size());
    Rcpp::CharacterVector names(table.columns.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        columns[c] = Column(table.columns[c]);
        names[c] = table.columns[c].name;
    }
    columns.names() = names;
    columns.attr("seed") = Integer64({static_cast<std::int64_t>(table.seed)});
    return columns;
}

// Swims on threads of its own while R's thread polls for interrupts and draws the progress line.
template <typename Background, typename Options>
Rcpp::List Swum(const Options& options, bool progress, bool terminal) {
    Background swum(options, terminal ? ProgressStyle::Terminal : ProgressStyle::Log);
    while (!swum.WaitFor(kPollEvery)) {
        Rcpp::checkUserInterrupt();
        if (progress) {
            REprintf("%s", swum.TakeProgress().c_str());
        }
    }
    if (progress) {
        REprintf("%s", swum.TakeProgress().c_str());
    }
    return TableList(swum.Table());
}

}  // namespace

// [[Rcpp::export(name = ".study")]]
Rcpp::List Study(Rcpp::List given, SEXP states, bool progress, bool terminal) {
    return Swum<BackgroundStudy>(Given(given, states), progress, terminal);
}

// [[Rcpp::export(name = ".trap_study")]]
Rcpp::List TrapStudy(Rcpp::List given, SEXP states, bool progress, bool terminal) {
    const GivenArguments arguments = ArgumentsOf(given, states);
    return Swum<BackgroundTrapStudy>(
        TrapOptionsOf(arguments.Items(), Spelling::Arguments, arguments.GivenStates()), progress,
        terminal);
}

// [[Rcpp::export(name = ".tracks")]]
Rcpp::List Tracks(Rcpp::List given, SEXP states, double n) {
    return TableList(TrackTable(Given(given, states), static_cast<std::int64_t>(n)));
}

// [[Rcpp::export(name = ".endpoints")]]
Rcpp::List Endpoints(Rcpp::List given, SEXP states, double n) {
    return TableList(EndpointTable(Given(given, states), static_cast<std::int64_t>(n)));
}

// [[Rcpp::export(name = ".theory")]]
Rcpp::List Theory(Rcpp::List given, SEXP states) {
    return TableList(TheoryTable(Given(given, states)));
}
