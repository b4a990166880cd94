/*
 * Turns the metal and toxic units of a run's samples into an acute and a chronic benchmark.
 * SelectObservations must run first: it closes the gaps left by samples without toxic units and
 * returns the count n that BenchmarkStats takes. BenchmarkStats then replaces censored values by
 * estimates from fitted distributions, takes base 10 logarithms, and derives a centre and a spread
 * for metal and toxic units. Each benchmark divides the metal centre by a high toxic unit and
 * raises the quotient again by the metal's own spread. Intermediate values go to the console in
 * long double precision reduced to text.
 */
#include "criteria/Benchmarks.h"

#include <algorithm>
#include <cmath>

#include "criteria/Statistics.h"
#include "reports/NumberText.h"
#include "reports/TextFormat.h"

namespace tkx {

namespace {

// Averaging period (days) and day-to-day autocorrelation of the chronic benchmark.
constexpr float AvgDays = 4.0f;
// A single float: widened to long double it is slightly more than 0.8, and that value enters the
// effective sample number. Changing the type would change the last digits of the chronic
// benchmark.
constexpr float AutoCorr = 0.8f;

// The text is as wide as its mask, 10 characters here and 14 for the comparison mask. The column
// numbers used for padding below leave room for these widths.
constexpr const char* kEstimateMask = "##.###^^^^";
constexpr const char* kCompareMask = "##.#######^^^^";

long double Pow10(long double x) { return std::pow(10.0L, x); }

// NumberText puts a blank before a number that is not negative, so "NData:" with 3 prints "NData:
// 3" and the labels need no blank of their own.
void PrintLabel(Console& console, const char* label, long double value) {
    console.PrintLine(label + NumberText(static_cast<double>(value)));
}

// One "Orig", "Est", "Cen_Flag" block of the listing.
void PrintComparison(Console& console, const char* original, const char* estimate, const Table1<long double>& values,
                     const Table1<long double>& estimates, const Table1<int32_t>& flags, int32_t n) {
    std::string line = original;
    // Columns count from 1: the text added next starts in column 20, after 19 characters.
    PadToColumn(line, 20);
    line += estimate;
    PadToColumn(line, 45);
    line += "Cen_Flag";
    console.PrintLine(line);
    for (int32_t i = 1; i <= n; ++i) {
        line = ScientificMask(values[i], kCompareMask);
        PadToColumn(line, 20);
        line += ScientificMask(estimates[i], kCompareMask);
        PadToColumn(line, 45);
        line += NumberText(flags[i]);
        console.PrintLine(line);
    }
}

// A benchmark as reported: not available when it is not a finite number.
std::optional<double> Reported(long double value, const char* name, Console& console) {
    // An empty result means the benchmark was wanted but has no value, which callers can tell from
    // kBenchmarkNotComputed, a mode without that benchmark. The run goes on in both cases.
    if (std::isfinite(value)) return static_cast<double>(value);
    console.PrintLine(std::string("The ") + name + " benchmark is not a finite number; it is reported as NA.");
    return std::nullopt;
}

}  // namespace

// Works in place in one pass. As kept never passes r, a row is only written to a place already
// read. With toxic units 0.1, 0, 0.3 row 1 stays, row 2 is printed and dropped, row 3 moves to 2
// and leaves zeros behind, and the result is 2.
int32_t SelectObservations(CriteriaTables& tables, int32_t obsCount, int16_t criteriaMode, Console& console) {
    // Mode 3 has chronic toxic units only.
    const Table1<long double>& units = criteriaMode == 3 ? tables.ChronicTU : tables.AcuteTU;
    // A count beyond the capacity is cut to it. The tables are created with one common size, so
    // the acute one can stand for the others.
    const int32_t last = std::min<int32_t>(obsCount, static_cast<int32_t>(tables.AcuteTU.Capacity()));
    int32_t kept = 0;
    for (int32_t r = 1; r <= last; ++r) {
        const double metal = tables.SampleMetal[r];
        const int32_t censored = tables.SampleCensored[r];
        const double lc50 = tables.SampleLC50[r];
        const long double acuteCriterion = tables.AcuteCriterion[r];
        const long double chronicCriterion = tables.ChronicCriterion[r];
        const long double metalUgL = tables.MetalUgL[r];
        const long double acuteTU = tables.AcuteTU[r];
        const long double chronicTU = tables.ChronicTU[r];
        // Must be read before the row is zeroed, because units refers to one of the tables being
        // cleared.
        const long double tu = units[r];
        // The row is cleared before it is written back. While nothing has been dropped, kept
        // equals r and source and target are the same row, so clearing afterwards would erase the
        // kept values.
        tables.SampleMetal[r] = 0.0;
        tables.SampleCensored[r] = 0;
        tables.SampleLC50[r] = 0.0;
        tables.AcuteCriterion[r] = 0.0L;
        tables.ChronicCriterion[r] = 0.0L;
        tables.MetalUgL[r] = 0.0L;
        tables.AcuteTU[r] = 0.0L;
        tables.ChronicTU[r] = 0.0L;
        // Exactly 0 is the mark for toxic units that are not available, not a measured value.
        if (tu == 0.0L) {
            console.PrintLine(NumberText(r));
            continue;
        }
        ++kept;
        tables.SampleMetal[kept] = metal;
        tables.SampleCensored[kept] = censored;
        tables.SampleLC50[kept] = lc50;
        tables.AcuteCriterion[kept] = acuteCriterion;
        tables.ChronicCriterion[kept] = chronicCriterion;
        tables.MetalUgL[kept] = metalUgL;
        tables.AcuteTU[kept] = acuteTU;
        tables.ChronicTU[kept] = chronicTU;
    }
    return kept;
}

// Expects rows 1..n as SelectObservations leaves them, since a zero among them has no finite
// logarithm. The order is: check n, fit if something is censored, estimate, print the listing,
// then compute the statistics and the benchmarks the mode asks for.
BenchmarkResult BenchmarkStats(const CriteriaTables& tables, int32_t n, const BenchmarkSettings& settings,
                               Console& console) {
    const bool acute = settings.CriteriaMode == 1 || settings.CriteriaMode == 2;
    const bool chronic = settings.CriteriaMode == 1 || settings.CriteriaMode == 3;
    const bool median = settings.FMBStatistic == kFMBMedian;
    BenchmarkResult result;
    // Set before the early returns below, so that these already carry the right mark for a
    // benchmark outside the mode, while a wanted one stays empty.
    if (!acute) result.Acute = kBenchmarkNotComputed;
    if (!chronic) result.Chronic = kBenchmarkNotComputed;

    // Comes before the loops, which would otherwise index past the end of the tables.
    if (n > static_cast<int32_t>(tables.MetalUgL.Capacity())) {
        result.Status = Failure("Benchmark statistics: N =" + NumberText(n) + " is more than the" +
                                    NumberText(MaxCriteriaObs) + " observations the criteria tables hold.",
                                CriteriaCode::TooManyObservations);
        return result;
    }
    // Too few samples are no failure: Status is left alone and only the values are missing. A
    // spread cannot be had from a single value.
    if (n < 2) {
        console.PrintLine("Benchmark statistics need at least 2 observations with toxic units, found" + NumberText(n) +
                          "; the benchmarks are reported as NA.");
        return result;
    }

    // Log-normal fits to the censored data.
    const auto size = static_cast<std::size_t>(n);
    // Without censored entries the fits stay unset. That is harmless to the estimates, which
    // consult a fit for censored entries only.
    CensoredFitResult fitA, fitC, fitM;
    bool anyCensored = false;
    for (int32_t i = 1; i <= n; ++i) anyCensored = anyCensored || tables.SampleCensored[i] == 1;
    if (anyCensored) {
        // Passes a failed fit's status on to the result. The callers below then return at once,
        // with the wanted benchmarks still empty.
        auto fit = [&](const Table1<long double>& data, CensoredFitResult& into) {
            into = CensoredFit(data, tables.SampleCensored, n, true, console);
            if (!into.Status.Ok) result.Status = into.Status;
            return into.Status.Ok;
        };
        if (acute && !fit(tables.AcuteTU, fitA)) return result;
        if (chronic && !fit(tables.ChronicTU, fitC)) return result;
        // The metal is fitted whatever the mode, because both benchmarks start from its centre and
        // spread.
        if (!fit(tables.MetalUgL, fitM)) return result;
    }

    // Estimates for the censored entries: the fitted distribution's value at the plotting
    // position of the entry's own rank among the n values, at most the value recorded for it
    // (its detection limit, or its toxic unit at the detection limit). Mode 3 has no acute toxic
    // units: its chronic ones give the rank. The acute rank serves both toxic units.
    const Table1<int32_t> rankA = SortRanks(settings.CriteriaMode == 3 ? tables.ChronicTU : tables.AcuteTU, n);
    const Table1<int32_t> rankM = SortRanks(tables.MetalUgL, n);
    // Mu and Sigma are on the log10 scale. With Mu 1, Sigma 0.5 and a normal score of -1 the
    // estimate is 10^0.5 = 3.16; if the recorded limit is 2, the result is 2.
    auto estimate = [&](const CensoredFitResult& fit, int32_t rank, long double recorded) {
        return std::min(Pow10(fit.Mu + fit.Sigma * NormalScore(rank, n)), recorded);
    };
    // The tables of a benchmark outside the mode stay unfilled, so code that reads them has to
    // test the same acute or chronic flag.
    Table1<long double> estM(size), estA(size), estC(size), logM(size), logA(size), logC(size);
    for (int32_t l = 1; l <= n; ++l) {
        const bool censored = tables.SampleCensored[l] == 1;
        estM[l] = censored ? estimate(fitM, rankM[l], tables.MetalUgL[l]) : tables.MetalUgL[l];
        logM[l] = std::log10(estM[l]);
        if (acute) {
            estA[l] = censored ? estimate(fitA, rankA[l], tables.AcuteTU[l]) : tables.AcuteTU[l];
            logA[l] = std::log10(estA[l]);
        }
        if (chronic) {
            estC[l] = censored ? estimate(fitC, rankA[l], tables.ChronicTU[l]) : tables.ChronicTU[l];
            logC[l] = std::log10(estC[l]);
        }
    }

    console.PrintLine("------------------  debug  -----------------");
    PrintLabel(console, "NDataL:", n);
    PrintLabel(console, "NData:", n);
    std::string line = "CenFlag";
    PadToColumn(line, 20);
    line += "Me_Conc_est";
    if (acute) {
        PadToColumn(line, 45);
        line += "TU_acute_est";
    }
    if (chronic) {
        // Padding counts from the start of the line, so without the acute heading this one still
        // starts in column 60.
        PadToColumn(line, 60);
        line += "TU_chron_est";
    }
    console.PrintLine(line);
    for (int32_t l = 1; l <= n; ++l) {
        line = NumberText(tables.SampleCensored[l]);
        PadToColumn(line, 15);
        line += ScientificMask(estM[l], kEstimateMask);
        if (acute) {
            PadToColumn(line, 30);
            line += ScientificMask(estA[l], kEstimateMask);
        }
        if (chronic) {
            PadToColumn(line, 45);
            line += ScientificMask(estC[l], kEstimateMask);
        }
        console.PrintLine(line);
    }
    console.PrintLine("---------------- end debug  -----------------");
    PrintComparison(console, "Orig_Me", "Est_Me", tables.MetalUgL, estM, tables.SampleCensored, n);
    if (acute) {
        PrintComparison(console, "Orig_ATU", "Est_ATU", tables.AcuteTU, estA, tables.SampleCensored, n);
    }
    if (chronic) {
        PrintComparison(console, "Orig_CTU", "Est_CTU", tables.ChronicTU, estC, tables.SampleCensored, n);
    }

    // Medians and geometric means of the estimates.
    const Table1<int32_t> orderT = SortOrder(settings.CriteriaMode == 3 ? logC : logA, n, false);
    // Centres are taken on the logarithms and raised back, which makes the mean a geometric one:
    // logarithms 3, 0, 1, 1 average 1.25, giving 10^1.25 = 17.8.
    const long double metalMedian = Pow10(MedianOf(logM, SortOrder(logM, n, false), n));
    const MomentsResult momentsM = Moments(logM, n, console);
    const long double metalMean = Pow10(momentsM.Mean);
    const long double metalStd = momentsM.StandardDeviation;
    const long double zEF = settings.Z_EF;
    const long double mc = median ? metalMedian : metalMean;

    PrintLabel(console, "metal_median", metalMedian);
    PrintLabel(console, "metal_mean", metalMean);
    PrintLabel(console, "metal_std", metalStd);
    PrintLabel(console, "Z_EF", zEF);

    if (acute) {
        const long double tuMedian = Pow10(MedianOf(logA, orderT, n));
        const MomentsResult momentsA = Moments(logA, n, console);
        const long double tuMean = Pow10(momentsA.Mean);
        const long double tuStd = momentsA.StandardDeviation;
        const long double t = median ? tuMedian : tuMean;
        // The toxic unit z spreads above its centre. With centre 1, spread 1 and z = 2 it is 100,
        // so adjF is 0.01 and a metal centre of 10 becomes 0.1.
        const long double tuEff = Pow10(tuStd * zEF + std::log10(t));
        const long double adjF = 1.0L / tuEff;
        const long double aMeComp = adjF * mc;
        // Goes back up by the metal's spread: 0.1 with spread 1 and z = 2 gives 10. Where metal
        // and toxic units spread alike, z cancels out.
        const long double fmbAcute = Pow10(metalStd * zEF + std::log10(aMeComp));
        PrintLabel(console, "TU_median", tuMedian);
        PrintLabel(console, "TU_mean", tuMean);
        PrintLabel(console, "TU_std", tuStd);
        PrintLabel(console, "TU_EFF", tuEff);
        PrintLabel(console, "ADJ_F", adjF);
        PrintLabel(console, "A_Me_Comp", aMeComp);
        result.Acute = Reported(fmbAcute, "acute", console);
    }

    if (chronic) {
        const long double chronMedian = Pow10(MedianOf(logC, orderT, n));
        const MomentsResult momentsC = Moments(logC, n, console);
        const long double chronMean = Pow10(momentsC.Mean);
        const long double chronStd = momentsC.StandardDeviation;
        const long double days = AvgDays;
        const long double rho = AutoCorr;
        // Effective number of independent samples in the averaging period.
        const long double nEff = days * days * (1.0L - rho) * (1.0L - rho) /
                                 (days * (1.0L - rho * rho) - 2.0L * rho * (1.0L - std::pow(rho, days)));
        // Narrows a spread to that of a 4-day mean. With the constants above nEff is about 1.292,
        // so a spread of 1 becomes sqrt(ln(1.718 / 1.292 + 1)) = 0.92; a spread of 0 stays 0.
        auto periodStd = [&](long double sd) { return std::sqrt(std::log((std::exp(sd * sd) - 1.0L) / nEff + 1.0L)); };
        const long double metal4DStd = periodStd(metalStd);
        const long double chron4DStd = periodStd(chronStd);
        const long double t = median ? chronMedian : chronMean;
        // Same steps as the acute benchmark, but with the 4-day spreads on both the toxic unit and
        // the metal side.
        const long double tuEffC = Pow10(chron4DStd * zEF + std::log10(t));
        const long double adjFC = 1.0L / tuEffC;
        const long double cMeComp = adjFC * mc;
        const long double fmbChron = Pow10(metal4DStd * zEF + std::log10(cMeComp));
        PrintLabel(console, "Chron_TU_median", chronMedian);
        PrintLabel(console, "Chron_TU_mean", chronMean);
        PrintLabel(console, "Chron_TU_std", chronStd);
        PrintLabel(console, "N_Eff", nEff);
        PrintLabel(console, "metal_4D_std", metal4DStd);
        PrintLabel(console, "Chron_TU_4D_std", chron4DStd);
        result.Chronic = Reported(fmbChron, "chronic", console);
    }
    return result;
}

}  // namespace tkx
