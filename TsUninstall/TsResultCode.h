// The outcome of one uninstallation, as every caller sees it.
#pragma once

#include <cstdint>

constexpr int32_t kUninstallDone = 1;
constexpr int32_t kUninstallNoAuthorization = 2;
constexpr int32_t kUninstallProductRunning = 3;
constexpr int32_t kUninstallCommandFailed = 4;
constexpr int32_t kUninstallPathListUnusable = 5;
// Not a result of the uninstall job, which never started: another process holds the
// installation (TsUninstallUtility::holdInstallation).
constexpr int32_t kUninstallAnotherRunning = 6;
