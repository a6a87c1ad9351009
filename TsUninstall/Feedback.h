// One feedback report: what the user said about why the product was removed, turned into
// a whole mail message (header lines included) and written as the feedback mail file.
#pragma once

#include <optional>
#include <string>

class Feedback {
public:
    Feedback();  // fixes the header lines with the product's name and version as of now

    // The mail file's path when it was written; absent otherwise.
    std::optional<std::string> serializeFeedbackToFile();
    std::string stringifyFeedback() const;

    // The shell command that hands the mail file at `path` to the mail program; every
    // variable word is quoted, and line breaks of the names become spaces.
    static std::string sendmailCommand(const std::string& displayName, const std::string& version,
                                       const std::string& path);

    const std::string& ReasonToUninstall() const { return m_ReasonToUninstall; }
    void setReasonToUninstall(const std::string& value) { m_ReasonToUninstall = value; }
    const std::string& SenderName() const { return m_SenderName; }
    void setSenderName(const std::string& value) { m_SenderName = value; }
    const std::string& SenderEmail() const { return m_SenderEmail; }
    void setSenderEmail(const std::string& value) { m_SenderEmail = value; }
    const std::string& AdditionalNotes() const { return m_AdditionalNotes; }
    void setAdditionalNotes(const std::string& value) { m_AdditionalNotes = value; }
    unsigned char ContactMe() const { return m_ContactMe; }
    void setContactMe(unsigned char value) { m_ContactMe = value; }

    // The file name inside the user's private temporary folder.
    static constexpr const char* kMailFileName = "fdbkclctd.mail";

private:
    std::string m_ReasonToUninstall;
    std::string m_SenderName;
    std::string m_SenderEmail;
    std::string m_AdditionalNotes;
    std::string m_subject;
    std::string m_to;
    std::string m_cc;
    std::string m_bcc;
    unsigned char m_ContactMe = 0;
};
