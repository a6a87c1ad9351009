/*
 * Looks for remains of the product, from the cheap checks to the dear ones: listed paths, the
 * defaults file, the Dock tile and last the receipts, which cost one process each. The first find
 * ends the search, and nothing is changed on the way.
 */
#include "TsUninstall/ProductLeftovers.h"

#include <algorithm>

#include "TsUninstall/ItemDecisions.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/Preferences.h"
#include "platform/Process.h"
#include "platform/Spawn.h"

namespace {

constexpr const char* kReceiptTool = "/usr/sbin/pkgutil";

// Whether the receipt tool knows the package; asked without rights, as anybody may.
bool receiptRegistered(const std::string& receipt) {
    pid_t pid = -1;
    const platform::spawn::OutputCapture output;  // what it says is no concern of our streams
    // A tool that cannot be started counts as no receipt, so this alone never reports a leftover.
    if (platform::spawn::start(kReceiptTool, {kReceiptTool, "--pkg-info", receipt}, std::nullopt, pid,
                               {.outputFd = output.fd(), .errorFd = output.fd()}) !=
        platform::errAuthorizationSuccess) {
        return false;
    }
    const platform::process::DefaultChildSignal defaultChildSignal;
    return platform::process::waitFor(pid).exitedWith(0);
}

bool listedPathLeft(const std::string& listed, const std::vector<std::string>& removeIfEmpty) {
    const std::string path = platform::path::standardize(listed);
    const std::optional<platform::EntryInfo> entry = platform::FileManager::entryAt(path);
    if (!entry) {
        return false;
    }
    // The search compares whole strings, so the entries of removeIfEmpty must be standardized just
    // as `path` is.
    if (entry->isDirectory &&
        std::find(removeIfEmpty.begin(), removeIfEmpty.end(), path) != removeIfEmpty.end()) {
        const std::optional<std::vector<std::string>> contents =
            platform::FileManager::contentsOfDirectory(path);
        // An empty folder is still there to be removed, and one that cannot be listed counts as
        // left too. With one file inside, the answer is no.
        return !contents || contents->empty();
    }
    return true;
}

}  // namespace

bool anythingOfTheProductLeft(const ProductTraces& traces) {
    for (const std::string& listed : traces.removePaths) {
        if (listedPathLeft(listed, traces.removeIfEmpty)) {
            return true;
        }
    }
    const std::optional<std::string> identifier = traces.record.string("CFBundleIdentifier");
    // The name is checked before a path is built from it. Without a recorded identifier this step
    // is skipped and the search goes on.
    if (identifier && platform::Preferences::isValidDomainName(*identifier) &&
        platform::FileManager::fileExists(platform::Preferences::pathForDomain(*identifier))) {
        return true;
    }
    if (decideDockTile(traces.productBundle).decision.action == PlanAction::Remove) {
        return true;
    }
    return std::any_of(traces.receipts.begin(), traces.receipts.end(), receiptRegistered);
}
