// An alert port for tests: records every alert and answers the first button.
#pragma once

#include <vector>

#include "platform/Alert.h"

namespace enginetest {

class RecordingAlert final : public platform::Alert {
public:
    RecordingAlert() = default;
    RecordingAlert(const RecordingAlert&) = delete;
    RecordingAlert& operator=(const RecordingAlert&) = delete;

    int runModal(const platform::AlertRequest& request) override {
        shown.push_back(request);
        return platform::kAlertFirstButtonReturn;
    }

    std::vector<platform::AlertRequest> shown;
};

}  // namespace enginetest
