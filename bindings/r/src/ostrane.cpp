// The study library's front end for R. Values arrive as vectors, the table leaves as a list of
// columns read by R's own number reader, as read.csv reads the CSV; the study swims on threads of
// its own while R's thread polls for interrupts.
#include <Rcpp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "study/api/front_end.h"
#include "study/output/csv_table.h"

using namespace ostrane::study;

namespace {

// How often R's thread looks for an interrupt and redraws the progress line.
constexpr std::chrono::milliseconds kPollEvery{50};

// An element of a character, integer or double vector as an option's text; NA as "NA".
std::string ItemText(SEXP values, R_xlen_t i) {
    switch (TYPEOF(values)) {
        case STRSXP:
            return STRING_ELT(values, i) == NA_STRING ? "NA" : CHAR(STRING_ELT(values, i));
        case INTSXP:
            return INTEGER(values)[i] == NA_INTEGER ? "NA" : std::to_string(INTEGER(values)[i]);
        default:
            return ISNA(REAL(values)[i]) ? "NA" : NumberText(REAL(values)[i]);
    }
}

// The options given, by their command-line names: `given` is a named list of vectors, each
// character, integer or double.
std::vector<OptionValues> Given(const Rcpp::List& given) {
    const Rcpp::CharacterVector names = given.names();
    std::vector<OptionValues> options;
    for (R_xlen_t k = 0; k < given.size(); ++k) {
        std::string name = "--" + Rcpp::as<std::string>(names[k]);
        std::replace(name.begin(), name.end(), '_', '-');
        const SEXP values = given[k];
        OptionValues option{name, {}};
        for (R_xlen_t i = 0; i < Rf_xlength(values); ++i) {
            option.items.push_back(ItemText(values, i));
        }
        options.push_back(option);
    }
    return options;
}

// A column of the table, typed by its kind through R's own coercion: as.numeric of its texts.
SEXP Column(const std::vector<std::vector<std::string>>& rows, std::size_t c) {
    Rcpp::CharacterVector texts(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        texts[r] = rows[r][c];
    }
    switch (kCsvColumns[c].kind) {
        case ColumnKind::Text:
            return texts;
        case ColumnKind::Integer:
            return Rf_coerceVector(texts, INTSXP);
        case ColumnKind::Count:
        case ColumnKind::Real:
            break;
    }
    return Rf_coerceVector(texts, REALSXP);
}

}  // namespace

// [[Rcpp::export(name = ".study")]]
Rcpp::List Study(Rcpp::List given, bool progress) {
    BackgroundStudy swum(Given(given));
    while (!swum.WaitFor(kPollEvery)) {
        Rcpp::checkUserInterrupt();
        if (progress) {
            REprintf("%s", swum.TakeProgress().c_str());
        }
    }
    if (progress) {
        REprintf("%s", swum.TakeProgress().c_str());
    }
    const auto rows = swum.Table();
    Rcpp::List table(kCsvColumns.size());
    Rcpp::CharacterVector names(kCsvColumns.size());
    for (std::size_t c = 0; c < kCsvColumns.size(); ++c) {
        table[c] = Column(rows, c);
        names[c] = kCsvColumns[c].name;
    }
    table.names() = names;
    return table;
}

// [[Rcpp::export(name = ".tracks")]]
Rcpp::List Tracks(Rcpp::List given, SEXP n) {
    std::string count;
    for (R_xlen_t i = 0; i < Rf_xlength(n); ++i) {
        count.append(i > 0 ? "," : "").append(ItemText(n, i));
    }
    const std::vector<TrackPoint> points = CellTracks(Given(given), count);
    const auto size = static_cast<R_xlen_t>(points.size());
    Rcpp::NumericVector track(size);
    Rcpp::IntegerVector leg(size);
    Rcpp::NumericVector x(size);
    Rcpp::NumericVector y(size);
    for (R_xlen_t i = 0; i < size; ++i) {
        const TrackPoint& p = points[static_cast<std::size_t>(i)];
        track[i] = static_cast<double>(p.track);
        leg[i] = p.leg;
        x[i] = p.x;
        y[i] = p.y;
    }
    return Rcpp::List::create(Rcpp::Named("track") = track, Rcpp::Named("leg") = leg,
                              Rcpp::Named("x") = x, Rcpp::Named("y") = y);
}

// [[Rcpp::export(name = ".theory")]]
Rcpp::NumericVector Theory(Rcpp::List given) {
    const std::vector<double> theories = RmsTheories(Given(given));
    return Rcpp::NumericVector(theories.begin(), theories.end());
}
