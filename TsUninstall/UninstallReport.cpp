#include "TsUninstall/UninstallReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/PlanNames.h"
#include "TsUninstall/TsPathList.h"
#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"
#include "platform/FileDescriptor.h"
#include "platform/FileManager.h"
#include "platform/JsonWriter.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Services.h"

namespace {

// UTC, to the second: "2024-05-01T12:00:00Z".
std::string isoTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Root collects the report from a folder that only root writes: anyone else who may write
// there could have put the file in place that the management tool then reads.
bool reportFolderMustBeRootsAlone() {
    // The effective id counts, since file access is checked against it and not against the user
    // who started the process.
    return geteuid() == 0;
}

// Two spellings of one folder, such as one through a symbolic link, agree in device and inode. If
// either path cannot be examined, the answer is no.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// What the run and the finalizer remove: every listed path and the product bundle, and,
// unless the path list puts the product elsewhere (a copy of the uninstaller run from
// another folder), the uninstaller's folder and bundle. Read apart from the job, quietly:
// the job reads the list again and says itself what it finds.
std::vector<std::string> pathsTheRunRemoves() {
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    const std::string uninstaller = bundle.bundlePath();
    const std::string productFolder = platform::path::deletingLastComponent(uninstaller);
    std::vector<std::string> paths;
    std::optional<std::string> productBundle;
    if (const std::optional<std::string> listPath =
            bundle.pathForResource("PathList", std::string("plist"))) {
        // Silences the log only inside this block; the list's paths are copied out before the list
        // and the silence end.
        const platform::ScopedServices quiet({.logSink = [](const std::string&) {}});
        const std::unique_ptr<TsPathList> list =
            TsPathList::pathListWithPathListPath(*listPath, productFolder);
        productBundle = list->tessBundleDirectory();
        // Folders that go only if empty count as well: a report inside one could be lost with it
        // or keep it from being empty.
        for (const auto* listed : {&list->removePaths(), &list->removeIfEmptyPaths()}) {
            if (*listed) {
                paths.insert(paths.end(), (*listed)->begin(), (*listed)->end());
            }
        }
    }
    if (productBundle) {
        paths.push_back(*productBundle);
    }
    const std::string productBundleFolder =
        productBundle ? platform::path::deletingLastComponent(platform::path::standardize(*productBundle))
                      : "";
    // With the product in /Applications/T and the uninstaller there too, the whole folder is
    // added. For a copy run from a Desktop the folders differ, so the Desktop is not treated as
    // removed. When no product bundle is known, the uninstaller's folder is added to be on the
    // cautious side.
    if (!productBundle || productBundleFolder == productFolder ||
        sameFile(productBundleFolder, productFolder)) {
        paths.push_back(productFolder);
        paths.push_back(uninstaller);
    }
    return paths;
}

// Only ASCII letters change. Bytes of multi-byte UTF-8 characters pass through untouched, and the
// result does not depend on the locale.
std::string lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The listed path among `removed` that holds `path` (or is it), absent when none does.
// Compared as written, letter case aside (as the file systems of the platform compare),
// and as what they are: the report's folder and every folder above it, reached from the
// opened folder itself, against each path that exists.
std::optional<std::string> removedPathHolding(const std::string& path,
                                              const std::vector<std::string>& removed) {
    std::string absolute = path;
    if (!platform::path::isAbsolute(absolute)) {
        // With a null buffer, getcwd allocates the result where the platform supports that, so it
        // is freed here; free accepts the null of a failure too.
        char* here = getcwd(nullptr, 0);
        absolute = platform::path::appendingComponent(here != nullptr ? here : "/", absolute);
        free(here);
    }
    const std::string written = lowercase(platform::path::standardize(absolute));
    // A relative listed path is never removed (the run refuses it).
    std::vector<std::string> listed;
    for (const std::string& item : removed) {
        if (platform::path::isAbsolute(item)) {
            listed.push_back(item);
        }
    }
    for (const std::string& item : listed) {
        const std::string folder = lowercase(platform::path::standardize(item));
        if (written == folder || written.starts_with(folder == "/" ? folder : folder + "/")) {
            return item;
        }
    }
    // The second comparison is by device and inode. It finds a holder that the text misses, for
    // example when the report is named through a link: /tmp/l/r.json with /tmp/l pointing to
    // /opt/tool lies in /opt/tool.
    std::set<std::pair<dev_t, ino_t>> holders;
    struct stat info {};
    // A report that does not exist yet simply adds nothing; its folder is still examined below.
    if (lstat(absolute.c_str(), &info) == 0) {
        holders.emplace(info.st_dev, info.st_ino);
    }
    platform::UniqueFd folder(
        ::open(platform::path::deletingLastComponent(absolute).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Climbs through ".." from the open folder, so it follows the real parents and not the
    // spelling. At the root ".." is the root again, the insertion fails as a duplicate, and the
    // loop ends. A folder that cannot be opened ends it as well.
    while (folder.valid() && fstat(folder.get(), &info) == 0 &&
           holders.emplace(info.st_dev, info.st_ino).second) {
        folder.reset(openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    for (const std::string& item : listed) {
        // lstat takes a listed symbolic link as the link itself, so its target's identity is not
        // what gets compared.
        if (lstat(item.c_str(), &info) == 0 && holders.contains({info.st_dev, info.st_ino})) {
            return item;
        }
    }
    return std::nullopt;
}

}  // namespace

const char* itemOutcome(const PlanItem& item) {
    if (item.decision.action == PlanAction::Keep) {
        return "kept";
    }
    if (item.decision.action == PlanAction::Refuse) {
        return "refused";
    }
    // Nothing was carried out: a dry run's item, or one the run did not reach.
    if (!item.succeeded) {
        return "planned";
    }
    // Asked before the success flag, so an item whose step failed and which is still there reads
    // "still there", not "failed".
    if (item.stillThere == true) {
        return "still there";
    }
    if (!*item.succeeded) {
        return "failed";
    }
    // The finalizer works after this process has ended, so the folder's fate is unknown until
    // stillThere is filled in; with false there, the item reads "gone".
    if (item.kind == PlanItemKind::SelfRemoval && !item.stillThere) {
        return "handed to the finalizer";
    }
    // Kinds whose presence is not checked afterwards, such as a defaults domain without
    // stillThere, can only be "done"; "gone" needs the check.
    return item.stillThere ? "gone" : "done";
}

std::string uninstallReportJson(const UninstallRecord& record, const ReportRun& run) {
    platform::JsonWriter json;
    json.beginObject();
    json.key("schema").value(int64_t{kReportSchema});
    json.key("product").beginObject();
    json.key("name").value(TsUninstallUtility::getProductInstallName());
    json.key("version").value(run.productVersion);
    json.endObject();
    json.key("uninstaller").beginObject();
    json.key("version").value(run.uninstallerVersion);
    json.endObject();
    json.key("user").value(run.user);
    json.key("started").value(isoTime(run.started));
    json.key("ended").value(isoTime(run.ended));
    json.key("options").beginObject();
    json.key("silent").value(run.silent);
    json.key("savePreferences").value(run.savePreferences);
    json.key("dryRun").value(run.dryRun);
    // This flag says whether -exitstatus was given; the number itself is the top-level key of the
    // same name further down.
    json.key("exitStatus").value(run.exitStatus);
    json.key("passwordStdin").value(run.passwordFromStandardInput);
    json.key("userName").value(run.userName);
    json.key("allUsers").value(run.allUsers);
    json.endObject();
    json.key("result").beginObject();
    if (record.resultCode) {
        json.key("code").value(int64_t{*record.resultCode});
        // The code stays as the job gave it; only the name tells a missing product from an
        // unusable list.
        json.key("name").value(record.notInstalled ? "not-installed" : resultCodeName(*record.resultCode));
    } else if (record.notInstalled) {
        json.key("code").null();
        json.key("name").value("not-installed");
    } else {
        json.key("code").null();
        json.key("name").value("planned");
    }
    json.endObject();
    json.key("exitStatus").value(int64_t{exitStatusFor(record)});
    if (record.finalizer) {
        json.key("finalizer").beginObject();
        json.key("pid").value(int64_t{record.finalizer->pid});
        // Braces would reject this narrowing from uint64_t, hence the cast, unlike for the other
        // numbers.
        json.key("startTime").value(static_cast<int64_t>(record.finalizer->startTime));
        json.key("finished").value(record.finalizer->finished);
        json.endObject();
    } else {
        json.key("finalizer").null();
    }
    json.key("items").beginArray();
    for (const PlanItem& item : record.items) {
        json.beginObject();
        json.key("kind").value(planItemKindName(item.kind));
        json.key("item").value(item.item);
        json.key("action").value(planActionName(item.decision.action));
        json.key("reason").value(item.decision.reason);
        json.key("succeeded").value(item.succeeded);
        json.key("stillThere").value(item.stillThere);
        json.key("outcome").value(itemOutcome(item));
        json.key("user").value(item.user);
        json.endObject();
    }
    json.endArray();
    json.key("skippedUsers");
    // An empty array means a run for every user that skipped no one; null means the run was not of
    // that kind.
    if (record.skippedUsers) {
        json.beginArray();
        for (const SkippedUser& skipped : *record.skippedUsers) {
            json.beginObject();
            json.key("user").value(skipped.user);
            json.key("home").value(skipped.home);
            json.key("reason").value(skipped.reason);
            json.endObject();
        }
        json.endArray();
    } else {
        json.null();
    }
    json.endObject();
    return json.str();
}

std::optional<std::string> reportPathRefusal(const std::string& path) {
    // The file system's rules come first, so a target refused by them is answered without reading
    // the path list.
    if (std::optional<std::string> refusal =
            platform::FileManager::refusalToWriteNewFile(path, reportFolderMustBeRootsAlone())) {
        return refusal;
    }
    if (const std::optional<std::string> holder = removedPathHolding(path, pathsTheRunRemoves())) {
        return "it lies in " + *holder + ", which this uninstallation removes";
    }
    return std::nullopt;
}

bool writeUninstallReport(const std::string& path, const std::string& json) {
    std::string reason;
    // Repeats the file system's rules at the moment of writing, but not the comparison with the
    // removed paths, which is left to reportPathRefusal.
    if (platform::FileManager::writeNewFileAtomically(path, json, &reason, reportFolderMustBeRootsAlone())) {
        return true;
    }
    platform::log("Error:Cannot write the report %@: %@", {path, reason});
    return false;
}
