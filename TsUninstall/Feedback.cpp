/*
 * Builds one feedback mail, stores it in a temporary file and forms the shell command that feeds
 * this file to sendmail. The constructor fixes the subject and address lines and the setters take
 * the user's answers, so they must run before serializeFeedbackToFile, which writes what
 * stringifyFeedback returns. The path it gives back then goes to sendmailCommand. The written file
 * stays on disk; deleting it is the caller's part.
 */
#include "TsUninstall/Feedback.h"

#include <algorithm>

#include "TsUninstall/TsFeedbackSettings.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Shell.h"

namespace {

// A value inside a header line must not end that line: a line break there would add header
// lines (a Bcc:, say) to a mail whose recipients are read from its header. The full name
// given to the mail program goes into the From header likewise.
std::string headerValue(std::string value) {
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

}  // namespace

// Each line brings its own line break, as stringifyFeedback joins them without separators. A
// product Foo at 1.2 gives "Subject: Foo 1.2 Uninstall Feedback"; with no version, "(null)" takes
// its place.
Feedback::Feedback()
    : m_subject(
          platform::format("Subject: %@ %@ Uninstall Feedback\n",
                           {headerValue(TsUninstallUtility::getProductInstallName()),
                            headerValue(TsUninstallUtility::getProductBundleVersion().value_or("(null)"))})),
      m_to(std::string("To: ") + kFeedbackRecipientAddress + " \n"),
      m_cc("Cc: \n"),
      m_bcc("Bcc: \n") {}

std::string Feedback::stringifyFeedback() const {
    std::string text;
    text += m_subject;
    text += m_to;
    text += m_cc;
    text += m_bcc;
    text += platform::format("Reason to uninstall : %@\n", {m_ReasonToUninstall});
    text += platform::format("Sender Name: %@\n", {m_SenderName});
    text += platform::format("Sender Email: %@\n", {m_SenderEmail});
    text += platform::format("Notes : %@ \n", {m_AdditionalNotes});
    text += m_ContactMe != 0 ? "Sender may be contacted: Yes \n" : "Sender may be contacted: No \n";
    text += "\n";
    return text;
}

std::optional<std::string> Feedback::serializeFeedbackToFile() {
    const std::string folder = platform::FileManager::temporaryDirectory();
    if (folder.empty()) {
        platform::log("Error writing file at %@\n%@",
                      {kMailFileName, "No private temporary folder can be had."});
        return std::nullopt;
    }
    const std::string path = platform::path::appendingComponent(folder, kMailFileName);
    // The name is fixed, so a file from an earlier run may be here. Failing to remove it is only
    // logged: the write below decides the result.
    if (platform::FileManager::fileExists(path)) {
        if (platform::FileManager::removeItem(path)) {
            platform::log("Removed temporary file ");
        } else {
            platform::log("Failed to remove temporary file");
        }
    }
    std::string reason;
    if (!platform::FileManager::writeFileAtomically(path, stringifyFeedback(), &reason)) {
        platform::log("Error writing file at %@\n%@", {path, reason});
        return std::nullopt;
    }
    platform::log("file (%@) created", {path});
    return path;
}

std::string Feedback::sendmailCommand(const std::string& displayName, const std::string& version,
                                      const std::string& path) {
    namespace shell = platform::shell;
    const std::string fullName =
        platform::format("%@ %@ Uninstaller Feedback", {headerValue(displayName), headerValue(version)});
    // -t takes the recipients from the message's own header lines, so the To line in the file
    // decides who gets it; the shell's < supplies the file as standard input.
    return "\"/usr/sbin/sendmail\" -F " + shell::quote(fullName) + " -f " +
           shell::quote(kFeedbackSenderAddress) + " -t < " + shell::quote(path) + " ";
}
