#include "toxicity/ToxicitySearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/Math.h"
#include "reports/NumberText.h"
#include "reports/TextFormat.h"

namespace tkx {
namespace {

constexpr double kScale = 1000000.0;
/// What the interpolations return for points they cannot use; negative, so never in a bracket.
constexpr double kNoValue = -999.0;
/// The pass from which A2 to A4 stop interpolating and halve the bracket.
constexpr int16_t kBisectFromPass = 11;

double Sign(double v) { return v < 0.0 ? -1.0 : 1.0; }

bool UsableTotal(double v) { return std::isfinite(v) && v > 0.0; }

bool ResetsBracket(int16_t algorithm, int16_t pass) {
    if (pass == 1) return true;
    // A1 starts afresh from time to time, as regula falsi can creep towards one end for long.
    return algorithm == 1 && (pass == 50 || pass == 100 || pass == 150 || pass == 200);
}

/// The single-site estimate of the root and the slope it comes from. Not finite when the
/// numbers leave no single-site reading (zero site total, saturated or empty sites, zero slope).
struct NewtonPoint {
    double Estimate = 0.0;
    double Slope = 0.0;
};

NewtonPoint SingleSiteNewton(double metal, double diff, double critBLAdj, double blTotal) {
    const double f = kScale * diff / blTotal;
    const double g = blTotal * kScale;
    const double h = kScale * critBLAdj / blTotal;
    const double k = (h + f) / ((g - f - h) * metal);
    const double l = metal * k;
    NewtonPoint point;
    point.Slope = (l + g - g * k * metal) * k / (l * (l + 2.0) + 1.0);
    point.Estimate = metal - f / point.Slope;
    return point;
}

double RegulaFalsi(const SearchBracket& b) { return b.CuLow + b.BLLow * (b.CuHigh - b.CuLow) / (b.BLLow - b.BLHigh); }

bool InBracket(const SearchBracket& b, double candidate) {
    return std::isfinite(candidate) && b.CuLow <= candidate && candidate <= b.CuHigh;
}

/// Adds the point to the A3/A4 history (kept in ascending order of x); at pass 1 the history
/// starts anew. A full history first gives up the last of slots 1..3 whose |x| exceeds the
/// single-site slope (slot 1 when none does), keeping the points nearest the root.
void UpdateHistory(SearchState& state, int16_t pass, double x, double y, double slope) {
    double* hx = state.HistoryX;
    double* hy = state.HistoryY;
    if (pass == 1) {
        for (int16_t i = 0; i <= SearchHistorySize; ++i) hx[i] = hy[i] = 0.0;
        state.HistoryCount = 0;
    }
    if (state.HistoryCount >= SearchHistorySize) {
        int16_t drop = 1;
        for (int16_t i = 3; i >= 1; --i) {
            if (std::fabs(hx[i]) > slope) {
                drop = i;
                break;
            }
        }
        for (int16_t i = drop; i < SearchHistorySize; ++i) {
            hx[i] = hx[i + 1];
            hy[i] = hy[i + 1];
        }
        state.HistoryCount = SearchHistorySize - 1;
    }
    // A point with the x of one already there goes after it.
    int16_t at = static_cast<int16_t>(state.HistoryCount + 1);
    for (int16_t i = 1; i <= state.HistoryCount; ++i) {
        if (hx[i] > x) {
            at = i;
            break;
        }
    }
    for (int16_t i = state.HistoryCount; i >= at; --i) {
        hx[i + 1] = hx[i];
        hy[i + 1] = hy[i];
    }
    hx[at] = x;
    hy[at] = y;
    ++state.HistoryCount;
}

void TracePass(Trace& trace, const PassResult& r, float convCrit) {
    trace.WriteValue("main", "After Diff, Diff", r.Diff);
    trace.WriteValue("main", "After Diff, CritBL", r.CritBLAdj);
    trace.WriteValue("main", "After Diff, Fract", r.Fract);
    // The criterion is a 32-bit value: its own shortest digits, not those of its widened form.
    trace.Write("main", "After Diff, ConvCrit" + FloatNumberText(convCrit));
}

void TraceA1(Trace& trace, int16_t pass, const SearchBracket& b, double next) {
    trace.WriteValue("A1Cu", "Iter:  ", pass);
    trace.WriteValue("A1Cu", "CuLow:  ", b.CuLow);
    trace.WriteValue("A1Cu", "CuHigh: ", b.CuHigh);
    trace.WriteValue("A1Cu", "BLLow:  ", b.BLLow);
    trace.WriteValue("A1Cu", "BLHigh: ", b.BLHigh);
    trace.WriteValue("A1Cu", "NextMe: ", next);
}

}  // namespace

double AdjustedTarget(const ChemicalSystem& system, const ChemicalState& chem, double blTotal, double obsCritBL) {
    const int16_t v = system.LA50AdjustVar;
    const bool slot = (v >= 1 && v <= system.NSpecies) || v == system.NSpecies + 2;
    if (!slot) return obsCritBL;
    const double value = chem.SpeciesConc[v];
    const double a = system.LA50AdjustA;
    const double b = system.LA50AdjustB;
    if (system.LA50AdjustMode == 1) {
        double target = blTotal / kScale * a * (value - b) + obsCritBL;
        target = std::min(target, obsCritBL);
        return std::max(target, system.LA50AdjustC * obsCritBL);
    }
    if (system.LA50AdjustMode == 2) {
        // A value that is not positive has no logarithm; it leaves the target as it is.
        const double z = (b > value && value > 0.0) ? a * (Log10(value) - Log10(b)) : 0.0;
        return Pow(10.0, z) * obsCritBL;
    }
    return obsCritBL;
}

double NevilleAtZero(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return kNoValue;
    std::vector<double> p(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t m = 1; m < n; ++m) {
        for (std::size_t i = 0; i + m < n; ++i) {
            const double width = x[i] - x[i + m];
            if (width == 0.0) return kNoValue;
            p[i] = (-x[i + m] * p[i] + x[i] * p[i + 1]) / width;
        }
    }
    return p[0];
}

double SplineAtZero(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) return kNoValue;
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        if (!(h[i] > 0.0) || !std::isfinite(h[i])) return kNoValue;  // also catches NaN
    }
    // Second derivatives m[i]; natural ends m[0] = m[n-1] = 0. The interior rows
    //   h[i-1] m[i-1] + 2 (h[i-1] + h[i]) m[i] + h[i] m[i+1] = 6 (slope[i] - slope[i-1])
    // are strictly diagonally dominant, so successive over-relaxation converges.
    std::vector<double> m(n, 0.0), rhs(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        rhs[i] = 6.0 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    constexpr double kRelaxation = 1.1;
    constexpr double kTolerance = 1e-15;  // relative change of the largest m in a sweep
    constexpr int kMaxSweeps = 1000;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double change = 0.0;
        double size = 0.0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double diagonal = 2.0 * (h[i - 1] + h[i]);
            const double gaussSeidel = (rhs[i] - h[i - 1] * m[i - 1] - h[i] * m[i + 1]) / diagonal;
            const double next = m[i] + kRelaxation * (gaussSeidel - m[i]);
            change = std::max(change, std::fabs(next - m[i]));
            size = std::max(size, std::fabs(next));
            m[i] = next;
        }
        if (change <= kTolerance * size) break;
    }
    // The piece holding x = 0; the end pieces are extended beyond the points.
    std::size_t j = 0;
    while (j + 2 < n && x[j + 1] < 0.0) ++j;
    const double hj = h[j];
    const double right = x[j + 1];  // x[j+1] - 0
    const double left = -x[j];  // 0 - x[j]
    return m[j] * right * right * right / (6.0 * hj) + m[j + 1] * left * left * left / (6.0 * hj) +
           (y[j] / hj - m[j] * hj / 6.0) * right + (y[j + 1] / hj - m[j + 1] * hj / 6.0) * left;
}

PassResult MeasurePass(const ChemicalSystem& system, const ChemicalState& chem, const NamedIndices& names,
                       const Table1<double>& obsTotal, const PassInput& input, Trace* trace, Console* console) {
    PassResult r;
    const int16_t metalIndex = names.MetalIndex;
    const int16_t blIndex = names.BLIndex;
    if (metalIndex < 1 || metalIndex > system.NComp) {
        r.Done = r.GaveUp = true;
        r.Message = "The metal \"" + system.MetalName + "\" is not a component.";
        return r;
    }
    if (blIndex < 1 || blIndex > system.NComp) {
        r.Done = r.GaveUp = true;
        r.Message = "The biotic ligand \"" + system.BLName + "\" is not a component.";
        return r;
    }

    // 1. Target, 2. accumulation and distance from it.
    r.CritBLAdj = AdjustedTarget(system, chem, obsTotal[blIndex], input.ObsCritBL);
    float tkxConc = 0.0f;
    for (int16_t i = 1; i <= system.NBoundMetals; ++i) {
        if (system.BoundMetalFlag[i] == 0) continue;  // marked /N: not counted
        const int16_t s = names.BoundMetalIndex[i];
        if (s < 1 || s > system.NSpecies) continue;  // a name that is no species
        tkxConc = static_cast<float>(tkxConc + chem.SpeciesConc[s]);
    }
    r.TKXConc = tkxConc;
    r.Diff = static_cast<double>(tkxConc) - r.CritBLAdj;
    const bool hasTarget = std::isfinite(r.CritBLAdj) && r.CritBLAdj > 0.0;
    r.Fract = hasTarget ? std::fabs(r.Diff) / r.CritBLAdj : std::numeric_limits<double>::infinity();

    if (trace != nullptr && trace->Wants(TraceMain)) TracePass(*trace, r, input.ConvCrit);
    if (!input.Quiet && console != nullptr) {
        console->PrintLine("LC50 % Error: " + FixedMask3(100.0 * r.Fract));
        console->PrintLine("Diff" + NumberText(r.Diff));
        console->PrintLine("CritBL" + NumberText(r.CritBLAdj));
    }

    return r;
}

void ConcludePass(const ChemicalState& chem, const NamedIndices& names, Table1<double>& obsTotal, SearchState& state,
                  const PassInput& input, PassResult& r, Trace* trace) {
    if (r.Done) return;
    const int16_t metalIndex = names.MetalIndex;
    const int16_t blIndex = names.BLIndex;
    // 4. Convergence.
    if (input.NotConverged || static_cast<double>(input.ConvCrit) > r.Fract) {
        r.Done = true;
        return;
    }
    if (!(std::isfinite(r.CritBLAdj) && r.CritBLAdj > 0.0)) {
        r.Done = r.GaveUp = true;
        r.Message = "The critical accumulation is not above 0.";
        return;
    }

    // The next metal total.
    const int16_t algorithm =
        input.SearchAlgorithm >= 1 && input.SearchAlgorithm <= 3 ? input.SearchAlgorithm : int16_t{4};
    const int16_t pass = input.Pass;
    SearchBracket& b = state.Bracket[algorithm];
    const double metal = obsTotal[metalIndex];
    const double diff = r.Diff;
    const double s = Sign(diff);

    if (ResetsBracket(algorithm, pass)) {
        b.CuLow = b.CuHigh = metal;
        b.BLLow = b.BLHigh = diff;
        b.Bracketed = false;
    }
    NewtonPoint newton;
    if (algorithm >= 2) newton = SingleSiteNewton(metal, diff, r.CritBLAdj, obsTotal[blIndex]);
    if (algorithm >= 3) {
        UpdateHistory(state, pass, kScale * diff / chem.CompTotal[blIndex], kScale * metal, newton.Slope);
    }
    if (s != Sign(b.BLLow) && !b.Bracketed) b.Bracketed = true;

    double next = 0.0;
    if (!b.Bracketed) {
        if (s < 0.0) {
            b.BLLow = b.BLHigh;
            b.CuLow = b.CuHigh;
            b.BLHigh = diff;
            b.CuHigh = metal;
        } else {
            b.BLHigh = b.BLLow;
            b.CuHigh = b.CuLow;
            b.BLLow = diff;
            b.CuLow = metal;
        }
        next = metal * Pow(10.0, -s);
    } else {
        if (s < 0.0) {
            b.BLLow = diff;
            b.CuLow = metal;
        } else {
            b.BLHigh = diff;
            b.CuHigh = metal;
        }
        if (algorithm == 1) {
            next = RegulaFalsi(b);
        } else if (pass >= kBisectFromPass) {
            next = (b.CuHigh + b.CuLow) / 2.0;
        } else {
            double candidate = newton.Estimate;
            if (algorithm >= 3 && state.HistoryCount >= SearchHistorySize) {
                const std::span<const double> hx(state.HistoryX + 1, SearchHistorySize);
                const std::span<const double> hy(state.HistoryY + 1, SearchHistorySize);
                candidate = (algorithm == 3 ? SplineAtZero(hx, hy) : NevilleAtZero(hx, hy)) / kScale;
            }
            next = InBracket(b, candidate) ? candidate : RegulaFalsi(b);
        }
        // A degenerate bracket (equal Diff at both ends, or ends out of order) gives no
        // interpolated value; halving it always does.
        if (!UsableTotal(next)) next = (b.CuHigh + b.CuLow) / 2.0;
    }

    if (!UsableTotal(next)) {
        r.Done = r.GaveUp = true;
        r.Message = "The target cannot be bracketed: the metal total leaves the range of a double.";
        next = metal;
    }
    if (algorithm == 1 && trace != nullptr && trace->Wants(1)) TraceA1(*trace, pass, b, next);
    obsTotal[metalIndex] = next;
}

PassResult EvaluatePass(const ChemicalSystem& system, const ChemicalState& chem, const NamedIndices& names,
                        Table1<double>& obsTotal, SearchState& state, const PassInput& input, Trace* trace,
                        Console* console) {
    PassResult r = MeasurePass(system, chem, names, obsTotal, input, trace, console);
    ConcludePass(chem, names, obsTotal, state, input, r, trace);
    return r;
}

}  // namespace tkx
