#pragma once
// Thermodynamic corrections around the mass-action law: constants at the observation
// temperature, the charge balance and ionic strength of the water, and activity coefficients.

#include <cstdint>

#include "chemsys/ChemicalSystem.h"
#include "solver/SolverState.h"

namespace tkx {

/// Gas constant used by the temperature correction, J/(mol K).
inline constexpr double GasConstant = 8.314;

/// Formation and solubility constants at chem.Temperature (van 't Hoff with DeltaH, J/mol).
void TempCorrection(const ChemicalSystem& system, ChemicalState& chem);

/// Net charge and ionic strength of the aqueous species (eq/L, mol/L); also writes the slots
/// NSpecies+1..+4 of SpeciesConc (net charge, ionic strength, positive and negative sums).
void ChargeBalance(const ChemicalSystem& system, ChemicalState& chem, double& netCharge, double& ionicStrength);

/// ChargeBalance over the charged aqueous species the state has listed for this system.
void ChargeBalance(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& netCharge,
                   double& ionicStrength);

/// Activity coefficients of every species by its method at the given ionic strength (mol/L).
Outcome CalcActivityCoefficients(const ChemicalSystem& system, const ChemicalState& chem, double ionicStrength,
                                 SolverState& state);

/// The number of activity classes whose coefficient depends on the ionic strength (and the
/// temperature) only; SolverState::ActivityClass holds a species' class.
inline constexpr int SimpleActivityClasses = 9;

/// For a system whose species all have such classes (SolverState::SimpleActivityClasses, as the
/// last ChargeBalance over the state found them): the coefficient of every class used, at this
/// ionic strength, into coefficients[0..SimpleActivityClasses).
void SimpleClassCoefficients(const ChemicalState& chem, double ionicStrength, const SolverState& state,
                             double* coefficients);

/// Davies activity coefficient of charge z at ionic strength I (mol/L).
double Davies(double ionicStrength, float charge);

/// Debye-Huckel activity coefficient of charge z at ionic strength I and temperature T (K).
double DebyeHuckel(double ionicStrength, float charge, float temperature);

}  // namespace tkx
