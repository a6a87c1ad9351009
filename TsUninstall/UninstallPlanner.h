// The dry run of an uninstall job: what UninstallTessarinApp would do, item by item in its
// order, through the job's own decisions, changing nothing and asking for no rights.
#pragma once

#include <vector>

#include "TsUninstall/UninstallRecord.h"

class TsUninstallImp;

class UninstallPlanner {
public:
    explicit UninstallPlanner(const TsUninstallImp& job) : m_job(job) {}

    // The plan of a run with the job's keep-personal-settings choice. The result code is
    // set only for a run that would be refused (3 or 5).
    UninstallRecord plan() const;
    // The items alone, in the order of the clean-up sequence; none for an unusable job.
    std::vector<PlanItem> items() const;

private:
    const TsUninstallImp& m_job;
};
