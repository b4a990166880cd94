#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// One solved observation of a small system with round numbers, as the table writers receive it.

#include "base/OneBased.h"
#include "chemsys/ChemicalSystem.h"
#include "reports/TableColumns.h"

namespace tkx::test {

// Components H, Cu, DOC, Ca, BL, Cl (after the biotic ligand), species CuOH, BL-Cu and a Donnan
// species, one solid phase; one solved observation with round numbers.
struct ReportSample {
    ChemicalSystem System;
    ChemicalState State;
    NamedIndices Names;
    Table1<double> ObsTotal{40};
    Table1<double> PhasePrecip{MaxPhases};
    Table1<float> OrgBound{MaxSpecies};
    ReportInput In;
    float ModelpH = 99.0f;

    ReportSample() {
        ChemicalSystem& s = System;
        const char* names[] = {"H", "Cu", "DOC", "Ca", "BL", "Cl", "CuOH", "BL-Cu", "HA-D"};
        const float charges[] = {1, 2, 0, 2, -1, -1, 1, 1, 0};
        s.NComp = 6;
        s.NSpecies = 9;
        s.FirstSpecies = 7;
        for (int16_t i = 1; i <= 9; ++i) {
            s.SpeciesName[i] = names[i - 1];
            s.Charge[i] = charges[i - 1];
            s.ActivityMethod[i] = ActivityDavies;
            if (i <= s.NComp) s.BalanceStoich[i][i] = 1.0f;
        }
        s.ActivityMethod[9] = ActivityDonnan;
        s.BalanceStoich[2][7] = 1.0f;  // CuOH = Cu - H
        s.BalanceStoich[1][7] = -1.0f;
        s.BalanceStoich[2][8] = 1.0f;  // BL-Cu = BL + Cu
        s.BalanceStoich[5][8] = 1.0f;
        s.NPhases = 1;
        s.SpeciesName[s.NSpecies + 1] = "Tenorite";
        s.PhaseAmount[1] = 1e-6f;
        s.MetalName = "Cu";
        s.BLName = "BL";
        s.DOCName = "DOC";
        s.NBoundMetals = 1;
        s.BoundMetalNames[1] = "BL-Cu";

        const double conc[] = {7.943282e-9, 2.5e-12, 1e-300, 0.0102, 1.7e-8, 0.55, 3.25e-10, 4e-11, 9e-9};
        for (int i = 1; i <= 9; ++i) State.SpeciesConc[i] = conc[i - 1];
        State.SpeciesConc[0] = 12;  // iterations
        State.SpeciesConc[10] = 1e-50;  // charge balance: 0 through 32 bits
        State.SpeciesConc[11] = 0.7;  // ionic strength
        State.CompTotal[1] = 1e-7;
        State.CompTotal[5] = 2e-8;

        Names.MetalIndex = 2;
        Names.DOCIndex = 3;
        Names.BLIndex = 5;
        Names.BoundMetalIndex[1] = 8;

        const double totals[] = {1e-7, 1.5e-8, 2.0, 0.0103, 2e-8, 0.56};
        for (int i = 1; i <= 6; ++i) ObsTotal[i] = totals[i - 1];
        PhasePrecip[1] = 3e-9;

        In.System = &System;
        In.State = &State;
        In.Names = &Names;
        In.SiteLabel = "ABCDEFGHIJKLMNOPQRSTUVW";
        In.SampleLabel = "S-001";
        In.ObsTotal = &ObsTotal;
        In.PhasePrecip = &PhasePrecip;
        In.HAFraction = 0.1f;
        In.Temperature = 298.0f;
        In.RunFlag = true;
        In.WaterAmount = 2.0f;
        In.BLMass = 0.5f;
    }
    ReportSample(const ReportSample&) = delete;  // In points into this sample
};

}  // namespace tkx::test
