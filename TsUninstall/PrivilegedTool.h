// Running one system tool with the administrator's rights, for the uninstall job's steps:
// the tool's process is waited for, and what it says on its standard output and error
// becomes log lines ("tool: line"), never text on our streams.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ArgumentVector.h"
#include "platform/Authorization.h"
#include "platform/FolderAnchor.h"

// Runs one tool with root rights and waits for it (AuthorizationRunWithPrivileges: the
// wait hook runs meanwhile); yes when it ran and exited normally with status 0.
// `arguments` are the words without the tool, ended by a null entry.
bool AuthorizationExecuteWithPrivilegesAndWait(platform::AuthorizationRef const& authorization,
                                               const char* pathToTool, unsigned options,
                                               char* const* arguments, int workingFolderFd = -1,
                                               int outputFd = -1);

// What a tool said, and whether it succeeded.
struct ToolRun {
    bool succeeded = false;
    std::vector<std::string> said;
};

// Runs `tool` with `arguments` from the folder `workingFolderFd` (-1: ours); it fails
// without a handle.
ToolRun runPrivilegedTool(platform::AuthorizationRef* authorization, const char* tool,
                          const platform::ArgumentVector& arguments, int workingFolderFd = -1);

// Runs `tool` with `options`, then "--" and the checked real path `realPath`, from the
// folder that anchorFor opens on the way to it (or from `anchor`, when the check already
// opened that very anchor), so that no folder that another user may write is looked up
// again after the check. Absent, with `why`, when the path changed since; yes without
// running anything when a folder on the way is gone.
std::optional<bool> runPrivilegedOn(platform::AuthorizationRef* authorization, const char* tool,
                                    std::vector<std::string> options, const std::string& realPath,
                                    std::string* why,
                                    std::optional<platform::FolderAnchor> anchor = std::nullopt);

// Whether anything is at `path` (a dangling link included), asked with root rights.
bool existsWithRights(const std::string& path, platform::AuthorizationRef* authorization);
