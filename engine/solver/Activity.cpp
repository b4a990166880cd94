/*
 * Supplies the quantities that adjust the mass-action law: constants at the current temperature,
 * charge sums with the ionic strength, and activity coefficients that depend on that ionic
 * strength. Species are sorted into activity classes, so that species sharing a method and charge
 * magnitude share one computed coefficient. The classes and the list of charged aqueous species
 * are cached in SolverState and rebuilt when the system's identity, version or species count
 * changes. SimpleClassCoefficients reads that cache without refreshing it, so a call that does
 * refresh it must come first.
 */
#include "solver/Activity.h"

#include <cmath>
#include <cstddef>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Math.h"

namespace tkx {

namespace {

constexpr float kDaviesA = 0.5f;
constexpr float kDaviesB = 0.2f;
constexpr float kDebyeHuckelB = 0.33f;

// The square root of a negative ionic strength is taken as the value itself.
double RootOf(double value) { return value < 0.0 ? value : std::sqrt(value); }

// The exponent of a constant's temperature correction: K(T) = K * e^exponent.
double CorrectionExponent(float tRef, float deltaH, float temperature) {
    // Widening to double before the divisions keeps the digits of a small difference between close
    // reciprocals. With tRef 298, temperature 308 and deltaH 50000 the exponent is 0.000108951 *
    // 50000 / 8.314 = 0.655, so K grows about 1.93 times.
    return (1.0 / static_cast<double>(tRef) - 1.0 / static_cast<double>(temperature)) * static_cast<double>(deltaH) /
           GasConstant;
}

}  // namespace

void TempCorrection(const ChemicalSystem& system, ChemicalState& chem) {
    const float t = chem.Temperature;
    // The exponents of every corrected constant first, then their exponentials in one call.
    double exponent[MaxSpecies + MaxPhases];
    double factor[MaxSpecies + MaxPhases];
    // Constants whose flag is 0 take no slot, so the exponents are packed without gaps and count
    // is the number in use.
    int count = 0;
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        if (system.TempCorrect[s] != 0) exponent[count++] = CorrectionExponent(system.TRef[s], system.DeltaH[s], t);
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        if (system.PhaseTempCorrect[p] != 0) {
            exponent[count++] = CorrectionExponent(system.PhaseTRef[p], system.PhaseDeltaH[p], t);
        }
    }
    Exp(exponent, factor, count);
    // Factors are handed out in the order their exponents were gathered. The two loops below must
    // therefore visit species, then phases, with the same bounds and flags as above; otherwise a
    // constant would be multiplied by another one's factor. A flag of 0 returns k untouched and
    // uses up no factor.
    int next = 0;
    auto corrected = [&](float k, int16_t correct) {
        return correct == 0 ? k : static_cast<float>(static_cast<double>(k) * factor[next++]);
    };
    // Entries below FirstSpecies are not visited, so their CorrectedK stays as it was.
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        chem.CorrectedK[s] = corrected(system.FormationK[s], system.TempCorrect[s]);
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        chem.PhaseCorrectedK[p] = corrected(system.PhaseK[p], system.PhaseTempCorrect[p]);
    }
}

namespace {

// Activity classes: coefficient 1; Davies or Debye-Huckel for a whole charge 1..4 (cached per
// call); either for another charge; the two list fractions; an unknown method.
enum : uint8_t {
    // The numbering carries meaning: values below kClassDaviesOther index the coefficient arrays,
    // and each value is also a bit position in ActivityClassesUsed. Renumbering affects the range
    // tests and the masks in SimpleClassCoefficients.
    kClassOne = 0,
    kClassDavies = 1,  // + |z| - 1, for |z| = 1..4
    kClassDebyeHuckel = 5,  // + |z| - 1
    kClassDaviesOther = 9,
    kClassDebyeHuckelOther = 10,
    kClassMoleFraction = 11,
    kClassChargeFraction = 12,
    kClassUnknown = 13,
};

// Both formulas depend on the magnitude of the charge, so +z and -z share a class. Davies with
// charge -2 gives 1 + 2 - 1 = 2, Debye-Huckel with charge 3 gives 5 + 3 - 1 = 7, and a charge of
// 2.5 goes to the "other" class.
uint8_t ClassOf(int16_t method, float charge) {
    const float magnitude = std::fabs(charge);
    const int whole = static_cast<int>(magnitude);
    const bool small = magnitude <= 4.0f && static_cast<float>(whole) == magnitude;
    switch (method) {
        case ActivityNone:
        case ActivityDonnan:  // the organic-matter model handles the Donnan layer
            return kClassOne;
        case ActivityDavies:
            if (charge == 0.0f) return kClassOne;
            return small ? static_cast<uint8_t>(kClassDavies + whole - 1) : static_cast<uint8_t>(kClassDaviesOther);
        case ActivityDebyeHuckel:
            // Zero has to leave here: it also counts as small, and 5 + 0 - 1 = 4 would be the
            // Davies class of magnitude 4.
            if (charge == 0.0f) return kClassOne;
            return small ? static_cast<uint8_t>(kClassDebyeHuckel + whole - 1)
                         : static_cast<uint8_t>(kClassDebyeHuckelOther);
        case ActivityMoleFraction:
            return kClassMoleFraction;
        case ActivityChargeFraction:
            return kClassChargeFraction;
        default:
            return kClassUnknown;
    }
}

// Returns at once while the system's address, DefinitionVersion and species count match the last
// build. Changing a charge, type or method in place must come with a new DefinitionVersion, or the
// old classes stay in use.
void EnsureSpeciesClasses(const ChemicalSystem& system, SolverState& state) {
    if (state.ClassesFrom == &system && state.ClassesVersion == system.DefinitionVersion &&
        state.ClassesSpecies == system.NSpecies) {
        return;
    }
    state.ChargedAqueous.clear();
    state.ChargedCharge.clear();
    state.ActivityClassesUsed = 0;
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        state.ActivityClass[s] = ClassOf(system.ActivityMethod[s], system.Charge[s]);
        state.ActivityClassesUsed |= uint32_t{1} << state.ActivityClass[s];
        // Species are listed in ascending order, so the sums over this list add their terms in the
        // same order as the loop over the whole system.
        if (system.SpeciesType[s] == 0 && system.Charge[s] != 0.0f) {
            state.ChargedAqueous.push_back(s);
            state.ChargedCharge.push_back(system.Charge[s]);
        }
    }
    static_assert(kClassDaviesOther == SimpleActivityClasses);
    // Below 2^9 = 512 means that no bit from 9 up is set, so all species fall in classes 0 to 8.
    state.SimpleActivityClasses = state.ActivityClassesUsed < (uint32_t{1} << kClassDaviesOther);
    state.ClassesFrom = &system;
    state.ClassesVersion = system.DefinitionVersion;
    state.ClassesSpecies = system.NSpecies;
}

// Accumulates the charge sums of one pass. A species of charge 2 at 0.01 adds m = 0.02 to net and
// positive, and zm = 0.04 to s2. The negative sum keeps its sign, so net is positive plus negative
// up to rounding.
struct ChargeSums {
    double net = 0.0;
    double positive = 0.0;
    double negative = 0.0;
    double s2 = 0.0;
    void Add(double z, double conc) {
        const double m = z * conc;
        Add(z, m, z * m);
    }
    /// With m = z * conc and zm = z * m worked out.
    void Add(double z, double m, double zm) {
        net += m;
        if (z < 0) {
            negative += m;
        } else {
            positive += m;
        }
        s2 += zm;
    }
};

// The four results go in the slots just after the last species, so SpeciesConc needs room up to
// index NSpecies + 4. Loops that end at NSpecies do not meet them.
void StoreCharge(const ChemicalSystem& system, ChemicalState& chem, const ChargeSums& sums, double& netCharge,
                 double& ionicStrength) {
    netCharge = sums.net;
    ionicStrength = 0.5 * sums.s2;
    const int16_t n = system.NSpecies;
    chem.SpeciesConc[n + 1] = netCharge;
    chem.SpeciesConc[n + 2] = ionicStrength;
    chem.SpeciesConc[n + 3] = sums.positive;
    chem.SpeciesConc[n + 4] = sums.negative;
}

}  // namespace

// Scans the whole system and needs no solver state; species of a type other than 0 are left out of
// the sums.
void ChargeBalance(const ChemicalSystem& system, ChemicalState& chem, double& netCharge, double& ionicStrength) {
    ChargeSums sums;
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        if (system.SpeciesType[s] != 0) continue;
        sums.Add(system.Charge[s], chem.SpeciesConc[s]);
    }
    StoreCharge(system, chem, sums, netCharge, ionicStrength);
}

void ChargeBalance(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& netCharge,
                   double& ionicStrength) {
    // Neutral species add nothing to any of the sums.
    EnsureSpeciesClasses(system, state);
    ChargeSums sums;
    const int16_t* species = state.ChargedAqueous.data();
    const double* charge = state.ChargedCharge.data();
    const double* conc = &chem.SpeciesConc[0];
    const std::size_t count = state.ChargedAqueous.size();
    // The index is shared by both loops: the scalar loop finishes an odd last species, or handles
    // the whole list where SSE2 is not available.
    std::size_t t = 0;
#if defined(__SSE2__)
    // Two species at a time: their z * conc and z * (z * conc) in the two lanes, which round as
    // the scalar products do; the sums still take them one after the other.
#pragma GCC unroll 2
    for (; t + 2 <= count; t += 2) {
        const __m128d z = _mm_loadu_pd(charge + t);
        // The two concentrations need not be adjacent, so they are loaded separately, the first
        // into the low lane and the second into the high one. The charges are adjacent, but their
        // address may not be 16-byte aligned, hence the unaligned load.
        const __m128d m = _mm_mul_pd(z, _mm_loadh_pd(_mm_load_sd(conc + species[t]), conc + species[t + 1]));
        const __m128d zm = _mm_mul_pd(z, m);
        // Floating-point addition depends on order, so summing lane by lane keeps the scalar
        // loop's result where summing in pairs could change the last digits.
        sums.Add(charge[t], _mm_cvtsd_f64(m), _mm_cvtsd_f64(zm));
        sums.Add(charge[t + 1], _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)), _mm_cvtsd_f64(_mm_unpackhi_pd(zm, zm)));
    }
#endif
    for (; t < count; ++t) sums.Add(charge[t], conc[species[t]]);
    StoreCharge(system, chem, sums, netCharge, ionicStrength);
}

namespace {

// The parts of the Davies and Debye-Huckel coefficients that depend on the ionic strength (and
// the temperature) only, worked out once for all the charges of an evaluation.
struct DaviesTerm {
    bool one = true;  // I <= 0: every coefficient is 1
    double term = 0.0;  // sqrt(I) / (1 + sqrt(I)) - B * I
};

// At I = 0.1 the root is 0.31623 and the term 0.24025 - 0.02 = 0.22025. For charge 2 the log
// coefficient is then -0.5 * 4 * 0.22025 = -0.4405, a coefficient of 0.3627.
DaviesTerm DaviesTermOf(double ionicStrength) {
    if (ionicStrength <= 0.0) return {};
    const double root = RootOf(ionicStrength);
    return {false, root / (1.0 + root) - static_cast<double>(kDaviesB) * ionicStrength};
}

// log10 of the Davies coefficient of charge magnitude z.
double DaviesLog(const DaviesTerm& davies, double z) { return -static_cast<double>(kDaviesA) * z * z * davies.term; }

// At high ionic strength the Davies term turns positive; far above 0 it is not trusted, and the
// coefficient is taken as 1.
bool DaviesTrusted(double logGamma) { return !(logGamma > 3.0); }

double DaviesOf(const DaviesTerm& davies, float charge) {
    if (charge == 0.0f || davies.one) return 1.0;
    const double logGamma = DaviesLog(davies, std::fabs(static_cast<double>(charge)));
    // At I = 1000 and charge 2 the term is about -199, so the log coefficient would be about 398
    // and 1 is returned instead. A NaN is not greater than 3 and goes on to Exp10.
    if (!DaviesTrusted(logGamma)) return 1.0;
    return Exp10(logGamma);
}

struct DebyeHuckelTerm {
    float n = 0.0f;  // -A * sqrt(I)
    float d = 0.0f;  // B * sqrt(I)
};

DebyeHuckelTerm DebyeHuckelTermOf(double ionicStrength, float temperature) {
    const float a = 0.27f + 0.0008f * temperature;
    const double root = RootOf(ionicStrength);
    return {static_cast<float>(-static_cast<double>(a) * root), static_cast<float>(static_cast<double>(kDebyeHuckelB) * root)};
}

// log10 of the Debye-Huckel coefficient of charge z.
double DebyeHuckelLog(const DebyeHuckelTerm& debyeHuckel, double z) {
    // At 298 K, I = 0.01 and charge 1, n = -0.05084 and d = 0.033, so the result is -0.05084 /
    // 1.099 = -0.04626, a coefficient of 0.899.
    return z * z * static_cast<double>(debyeHuckel.n) / (1.0 + 3.0 * std::fabs(z) * static_cast<double>(debyeHuckel.d));
}

double DebyeHuckelOf(const DebyeHuckelTerm& debyeHuckel, float charge) {
    if (charge == 0.0f) return 1.0;
    return Exp10(DebyeHuckelLog(debyeHuckel, charge));
}

}  // namespace

double Davies(double ionicStrength, float charge) { return DaviesOf(DaviesTermOf(ionicStrength), charge); }

double DebyeHuckel(double ionicStrength, float charge, float temperature) {
    return DebyeHuckelOf(DebyeHuckelTermOf(ionicStrength, temperature), charge);
}

// Works from the mask of used classes, not from the species. Entries of unused classes are left
// unwritten, apart from class 0, so a caller may read only the classes its species have.
void SimpleClassCoefficients(const ChemicalState& chem, double ionicStrength, const SolverState& state,
                             double* coefficients) {
    coefficients[kClassOne] = 1.0;
    const uint32_t used = state.ActivityClassesUsed;
    // The log coefficients of the classes used, and their powers of ten in one call.
    double logGamma[SimpleActivityClasses] = {};
    uint8_t classOf[SimpleActivityClasses];
    int count = 0;
    // 0x1E covers bits 1 to 4, the Davies classes; 0x1E0 further down covers bits 5 to 8, the
    // Debye-Huckel ones. A term is worked out only if one of its classes occurs.
    if ((used & 0x1Eu) != 0) {
        const DaviesTerm davies = DaviesTermOf(ionicStrength);
        for (uint8_t k = kClassDavies; k < kClassDebyeHuckel; ++k) {
            if ((used >> k & 1u) == 0) continue;
            const double value = DaviesLog(davies, k - kClassDavies + 1);
            // Coefficients fixed at 1 are stored directly and stay out of the batch; classOf
            // records which class each packed slot belongs to.
            if (davies.one || !DaviesTrusted(value)) {
                coefficients[k] = 1.0;
            } else {
                logGamma[count] = value;
                classOf[count++] = k;
            }
        }
    }
    if ((used & 0x1E0u) != 0) {
        const DebyeHuckelTerm debyeHuckel = DebyeHuckelTermOf(ionicStrength, chem.Temperature);
        for (uint8_t k = kClassDebyeHuckel; k < kClassDaviesOther; ++k) {
            if ((used >> k & 1u) == 0) continue;
            logGamma[count] = DebyeHuckelLog(debyeHuckel, k - kClassDebyeHuckel + 1);
            classOf[count++] = k;
        }
    }
    double gamma[SimpleActivityClasses];
    Exp10(logGamma, gamma, count);
    for (int i = 0; i < count; ++i) coefficients[classOf[i]] = gamma[i];
}

// Checks the lists and sums their pools first, then fills ActivityCoef. A list failure leaves the
// coefficients untouched, while an unknown method found in the species loop leaves those of the
// earlier species already replaced.
Outcome CalcActivityCoefficients(const ChemicalSystem& system, const ChemicalState& chem, double ionicStrength,
                                 SolverState& state) {
    // Pools of the linked lists: the sum of the members (mole fraction) or of their charge
    // (charge fraction).
    double pool[MaxLists + 1] = {};
    for (int16_t l = 1; l <= system.NLists; ++l) {
        const int16_t count = system.ListMembers[0][l];
        const int16_t head = system.ListMembers[1][l];
        // The head's method decides how the whole list is summed. The head is itself member 1, so
        // its own concentration is part of the pool.
        const int16_t method = system.ActivityMethod[head];
        double sum = 0.0;
        for (int16_t m = 1; m <= count; ++m) {
            const int16_t s = system.ListMembers[m][l];
            if (method == ActivityMoleFraction) {
                sum += chem.SpeciesConc[s];
            } else if (method == ActivityChargeFraction) {
                sum += static_cast<double>(system.Charge[s]) * chem.SpeciesConc[s];
            }
        }
        if (method != ActivityMoleFraction && method != ActivityChargeFraction) {
            return Failure("The species " + system.SpeciesName[head] +
                               " has an inappropriate activity\rcorrection method specified.",
                           SolverCode::ActivityMethod);
        }
        // An empty pool becomes 1 so that the divisions by it below stay finite.
        pool[l] = sum == 0.0 ? 1.0 : sum;
    }
    auto poolOf = [&](int16_t s) {
        // A species without a list head gets a pool of 1, which makes its mole-fraction
        // coefficient 1.
        const int16_t head = system.ListHead[s];
        const int16_t l = head > 0 ? system.ListOfHead[head] : 0;
        return l >= 1 && l <= system.NLists ? pool[l] : 1.0;
    };
    // Davies and Debye-Huckel depend on the charge only: each whole charge is computed once.
    EnsureSpeciesClasses(system, state);
    double cached[SimpleActivityClasses];
    // The list-fraction and unknown classes have bits above 8, so a system with one of them takes
    // the slower loop, where pools are applied and unknown methods reported.
    if (state.SimpleActivityClasses) {
        SimpleClassCoefficients(chem, ionicStrength, state, cached);
        const uint8_t* classes = &state.ActivityClass[0];
        double* gamma = &state.ActivityCoef[0];
        for (int16_t s = 1; s <= system.NSpecies; ++s) gamma[s] = cached[classes[s]];
        return {};
    }
    // -1 marks a class not yet computed; it cannot be mistaken for a coefficient, which is 1 or a
    // power of ten.
    for (double& value : cached) value = -1.0;
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        double& gamma = state.ActivityCoef[s];
        const uint8_t activityClass = state.ActivityClass[s];
        switch (activityClass) {
            case kClassOne:
                gamma = 1.0;
                break;
            case kClassDaviesOther:
                gamma = Davies(ionicStrength, system.Charge[s]);
                break;
            case kClassDebyeHuckelOther:
                gamma = DebyeHuckel(ionicStrength, system.Charge[s], chem.Temperature);
                break;
            case kClassMoleFraction:
                gamma = 1.0 / poolOf(s);
                break;
            case kClassChargeFraction:
                gamma = static_cast<double>(system.Charge[s]) / poolOf(s);
                break;
            case kClassUnknown:
                return Failure("Unknown activity correction method was specified for species " + system.SpeciesName[s],
                               SolverCode::ActivityMethod);
            default: {
                double& value = cached[activityClass];
                // The first species of a class computes the value for the rest. It passes the
                // magnitude because species of either sign share the slot.
                if (value < 0.0) {
                    const float magnitude = std::fabs(system.Charge[s]);
                    value = activityClass < kClassDebyeHuckel ? Davies(ionicStrength, magnitude)
                                                              : DebyeHuckel(ionicStrength, magnitude, chem.Temperature);
                }
                gamma = value;
                break;
            }
        }
    }
    return {};
}

}  // namespace tkx
