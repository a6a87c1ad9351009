// Where feedback mail goes, and whom it comes from: build settings (see the README).
#pragma once

#ifndef TS_FEEDBACK_RECIPIENT
#error "TS_FEEDBACK_RECIPIENT is set by the build"
#endif
#ifndef TS_FEEDBACK_SENDER
#error "TS_FEEDBACK_SENDER is set by the build"
#endif

constexpr const char* kFeedbackRecipientAddress = TS_FEEDBACK_RECIPIENT;
constexpr const char* kFeedbackSenderAddress = TS_FEEDBACK_SENDER;
