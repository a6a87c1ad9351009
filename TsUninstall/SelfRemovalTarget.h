// What the self-removal is about, and its two checks: the folder that holds the
// uninstaller's bundle (the product folder) set against the folder of the product bundle
// that the path list names. Only where the two are one folder may the product folder be
// handed to the finalizer; a copy of the uninstaller anywhere else changes nothing.
#pragma once

#include <optional>
#include <string>

#include "TsUninstall/Decision.h"

class SelfRemovalTarget {
public:
    // `productBundle`: the path list's product bundle, absent without a usable list;
    // `productDirectory`: the job's product folder, absent when it was not found.
    SelfRemovalTarget(std::optional<std::string> productBundle, std::optional<std::string> productDirectory);

    // The folder that holds the uninstaller's bundle, standardized: the one made over to the
    // finalizer's user and removed.
    const std::string& productFolder() const { return m_productFolder; }
    // The uninstaller's own bundle.
    const std::string& uninstallerBundle() const { return m_uninstallerBundle; }
    // The folder the self-removal item names: the product folder, which for a copy of the
    // uninstaller elsewhere is the product bundle's folder, not the copy's.
    std::string item() const;
    // Whether the uninstaller may sit where it is while the run writes into its folder:
    // the two folders are one where both really lead. Logs nothing.
    bool sitsBesideProductBundle() const;

    // The checks before the product folder changes hands, and those before the hand-over;
    // each refusal is logged. The hand-over's gives, when allowed, the real path of the
    // product bundle, which the finalizer is told.
    Decision decidePermissionChange() const;
    Decision decideHandOver(std::string* realProductBundle = nullptr) const;

private:
    // The real path of the product bundle when the two folders are one; else absent, with
    // an Error line and `why`.
    std::optional<std::string> productBundleBesideUninstaller(std::string* why) const;
    std::string productBundleFolder() const;

    std::optional<std::string> m_productBundle;  // standardized
    std::string m_uninstallerBundle;
    std::string m_productFolder;
};
