#include "TsUninstall/UninstallReport.h"

#include <ctime>

#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/FileManager.h"
#include "platform/JsonWriter.h"
#include "platform/Log.h"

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

}  // namespace

const char* itemOutcome(const PlanItem& item) {
    if (item.decision.action == PlanAction::Keep) {
        return "kept";
    }
    if (item.decision.action == PlanAction::Refuse) {
        return "refused";
    }
    if (!item.succeeded) {
        return "planned";
    }
    if (item.stillThere == true) {
        return "still there";
    }
    if (!*item.succeeded) {
        return "failed";
    }
    if (item.kind == PlanItemKind::SelfRemoval) {
        return "handed to the finalizer";
    }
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
    json.key("exitStatus").value(run.exitStatus);
    json.key("passwordStdin").value(run.passwordFromStandardInput);
    json.key("userName").value(run.userName);
    json.endObject();
    json.key("result").beginObject();
    if (record.resultCode) {
        json.key("code").value(int64_t{*record.resultCode});
        json.key("name").value(resultCodeName(*record.resultCode));
    } else {
        json.key("code").null();
        json.key("name").value("planned");
    }
    json.endObject();
    json.key("exitStatus").value(int64_t{exitStatusFor(record)});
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
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.str();
}

bool writeUninstallReport(const std::string& path, const std::string& json) {
    bool isDirectory = false;
    std::string reason;
    if (platform::FileManager::fileExists(path, isDirectory) && isDirectory) {
        reason = "it is a folder";
    } else if (platform::FileManager::writeFileAtomically(path, json, &reason, 0644)) {
        return true;
    }
    platform::log("Error:Cannot write the report %@: %@", {path, reason});
    return false;
}
