// Whether anything of the product is left on a machine whose product bundle is gone: a run
// after an interruption finishes the job, while a machine the product has left is no
// damaged installation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/ProductRecord.h"

struct ProductTraces {
    const std::vector<std::string>& removePaths;    // the removal list, as listed
    const std::vector<std::string>& removeIfEmpty;  // standardized
    const std::vector<std::string>& receipts;
    const ProductRecord& record;                      // for the defaults domain's name
    const std::optional<std::string>& productBundle;  // for the Dock tile
};

// Yes when a listed path, a defaults file of the recorded identifier, a Dock tile or a
// registered receipt is there. A remove-if-empty folder that holds anything counts for
// nothing: it holds others' files.
bool anythingOfTheProductLeft(const ProductTraces& traces);
