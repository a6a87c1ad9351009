// One run's finalizer folder: a new private folder that holds the deployed scripts, the
// FIFO through which the finalizer learns which product bundle the run acted for and when
// the run has ended, and the watcher's process id. It also starts the finalizer from it.
#pragma once

#include <optional>
#include <string>

#include "TsUninstall/UninstallRecord.h"

class FinalizerFolder {
public:
    // Makes this run's folder, in the private temporary folder; no on failure.
    bool make();
    bool exists() const { return !m_path.empty(); }
    // Where the script of that name is deployed; empty before make().
    std::string scriptPath(const std::string& scriptName) const;

    // Tells the finalizer which product bundle this run acted for, and lets it wake when
    // this process ends; no, with an Error line, on failure.
    bool publishProductBundle(const std::string& realProductBundle) const;
    // Starts the deployed `script` with this process's id, the product folder and the
    // uninstaller's bundle, and waits for it to return; absent when it did, else why not.
    std::optional<std::string> startFinalizer(const std::string& script, const std::string& productDirectory,
                                              const std::string& bundle) const;
    // The watcher that the finalizer left running, as the record names it; absent when it
    // cannot be told.
    std::optional<FinalizerProcess> watcher() const;
    // Removes the folder and what it holds: nothing will run from it.
    void remove();

private:
    std::string m_path;
};
